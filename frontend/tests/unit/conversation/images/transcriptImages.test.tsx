// @vitest-environment jsdom
// Images in the transcript: which image a reference names, the history pages that answer what
// the loaded transcript does not know, local previews and their failures, and when an
// attachment may be shown in its folder.
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@solidjs/testing-library";
import { mergeDesktopRuntimeInfo, resetDesktopRuntimeForTests } from "../../../../src/foundation/bridge/runtime";
import { toastList } from "../../../../src/foundation/ui/toast";
import { buildImageScopes, findScopedImage, type ImageDescriptor } from "../../../../src/conversation/images/scopes";
import { normaliseImageReference, normalisePreviewPath } from "../../../../src/conversation/images/imagePaths";
import { createImageHistoryResolver, HISTORY_DISPOSED } from "../../../../src/conversation/images/historyResolver";
import { cachedPreview, loadLocalImagePreview, previewFailureReason } from "../../../../src/conversation/images/localPreview";
import { InlineLocalImageView } from "../../../../src/conversation/images/InlineLocalImageView";
import { checkReveal, connectionStamp } from "../../../../src/conversation/images/reveal";
import { revealAttachment } from "../../../../src/conversation/images/AttachmentRevealArea";
import type { SessionMessage } from "../../../../src/conversation/session/records";

afterEach(() => {
  cleanup();
  resetDesktopRuntimeForTests();
});

let nextHash = 0;
function image(path: string, extra: Partial<ImageDescriptor> = {}): ImageDescriptor {
  const sha = (nextHash++).toString(16).padStart(64, "a");
  return { mime: "image/png", path, name: path.split("/").pop()!, size: 10, sha256: sha, assetId: sha, url: `/agent/asset/${sha}?s=1`, ...extra };
}

const text = (id: string) => ({ id, kind: "text" as const, text: "" });
const message = (id: string, parts: SessionMessage["parts"], role = "assistant"): SessionMessage => ({ id, role, createdAt: 0, parts });

describe("resolving image references", () => {
  it.each([
    ["./out/chart.png", "/srv/p", "/srv/p/out/chart.png"],
    ["file:///C:/Work/a%20b.png", null, "C:/Work/a b.png"],
    ["c:\\work\\..\\..\\x.png", null, "C:/x.png"],
    ["//server/share/./a.png", null, "//server/share/a.png"],
    ["https://h/x.png", "/srv/p", null],
  ])("normalises %s in %s to %s", (href, workspace, expected) => expect(normaliseImageReference(href, workspace)).toBe(expected));

  it("finds a tool's image from a relative reference written after it", () => {
    const chart = image("/srv/p/out/chart.png");
    const scopes = buildImageScopes([message("m1", [{ id: "t", kind: "tool", toolCallId: "call_1" }, text("p2")])], (id) =>
      id === "call_1" ? { status: "success", images: [chart] } : undefined,
    );
    expect(findScopedImage(scopes.scopeOf("m1", "p2"), "./out/chart.png", "/srv/p")).toBe(chart);
    // Before the tool part the image is not known yet.
    expect(findScopedImage(scopes.scopeOf("m1", "t"), "./out/chart.png", "/srv/p")).toBeNull();
  });

  it("does not guess an older image of the same source while a tool may still produce it", () => {
    const older = image("/tmp/render-1.png", { sourcePath: "/srv/p/out/chart.png" });
    const messages = [
      message("m1", [{ id: "i", kind: "image", attachment: older }]),
      message("m2", [{ id: "t", kind: "tool", toolCallId: "call_2" }, text("p")]),
    ];
    const running = buildImageScopes(messages, () => ({ status: "running" }));
    expect(findScopedImage(running.scopeOf("m2", "p"), "/srv/p/out/chart.png", "/srv/p")).toBeNull();
    const finished = buildImageScopes(messages, () => ({ status: "success", images: [] }));
    expect(findScopedImage(finished.scopeOf("m2", "p"), "/srv/p/out/chart.png", "/srv/p")).toBe(older);
  });
});

describe("image history resolver", () => {
  // History pages carry engine messages: an image part holds its descriptor under `image`.
  const page = (messages: unknown[], nextCursor: string | null) => ({ messages, nextCursor, tools: [] });

  it("pages back until the reference resolves, sharing one answer per query", async () => {
    const old = image("/srv/p/old.png");
    const fetchPage = vi.fn(async (cursor: string | null) =>
      cursor === null ? page([message("m9", [text("p")])], "c1") : page([{ id: "m1", role: "user", parts: [{ id: "i", kind: "image", image: old }] }], null),
    );
    const resolver = createImageHistoryResolver({ fetchPage, workspace: () => "/srv/p" });
    const first = resolver.resolve("m9", "p", "old.png");
    expect(resolver.resolve("m9", "p", "old.png")).toBe(first);
    // The query's message was on the first page, so the resolver stops there: older pages are not
    // part of that message's scope until they are loaded for another query.
    await expect(first).resolves.toBeNull();
    expect(fetchPage.mock.calls.map((call) => call[0])).toEqual([null]);
    await expect(resolver.resolve("m1", "i", "/srv/p/old.png")).resolves.toEqual(old);
    expect(fetchPage.mock.calls.map((call) => call[0])).toEqual([null, "c1"]);
  });

  it("restarts once after a stale cursor, rejects on other errors and on disposal", async () => {
    let calls = 0;
    const stale = Object.assign(new Error("stale"), { code: "history.stale_cursor" });
    const resolver = createImageHistoryResolver({
      fetchPage: async (cursor) => {
        calls++;
        if (cursor === "c1") throw stale;
        return page([message("m5", [text("p")])], "c1");
      },
      workspace: () => null,
    });
    await expect(resolver.resolve("m1", undefined, "/a.png")).rejects.toBe(stale);
    expect(calls).toBe(4); // newest page, stale cursor, newest page again, stale again
    const hanging = createImageHistoryResolver({ fetchPage: () => new Promise(() => {}), workspace: () => null });
    const waiting = hanging.resolve("m1", undefined, "/a.png");
    hanging.dispose();
    await expect(waiting).rejects.toThrow(HISTORY_DISPOSED);
  });
});

describe("local previews", () => {
  const key = { sessionId: "s1", messageId: "m1", path: "D:\\Out\\\\chart.png" };

  it("keys paths in one form", () => {
    expect(normalisePreviewPath("D:\\Out\\\\chart.png")).toBe("d:/out/chart.png");
    expect(normalisePreviewPath("\\\\srv\\share\\a\\")).toBe("//srv/share/a");
    expect(normalisePreviewPath("C:\\")).toBe("c:/");
  });

  it("fetches again a preview whose URL expires within 10 minutes, and keeps a longer one", async () => {
    const now = 1_000_000;
    const answer = (minutes: number) => ({ url: `http://127.0.0.1:1/agent/asset/x?m=${minutes}`, path: key.path, name: "chart.png", assetId: "", expiresAt: now + minutes * 60_000 });
    const fetcher = vi.fn().mockResolvedValueOnce(answer(5)).mockResolvedValueOnce(answer(30));
    const first = await loadLocalImagePreview(key, fetcher, { now: () => now });
    expect(first.ok).toBe(true);
    const second = await loadLocalImagePreview({ ...key, path: "d:/out/chart.png" }, fetcher, { now: () => now });
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(second).toMatchObject({ ok: true, data: { url: expect.stringContaining("m=30") } });
    expect(cachedPreview(key, now)).toEqual(second);
  });

  it("maps failures by code, then by status, and reports a time-out", async () => {
    expect(
      [{ code: "image.not_file" }, { status: 413 }, { name: "AbortError" }, { status: 403 }, { code: "x", status: 500 }].map(previewFailureReason),
    ).toEqual(["not_image", "too_large", "timeout", "permission_denied", "failed"]);
    const result = await loadLocalImagePreview({ ...key, messageId: "slow" }, () => new Promise(() => {}), { timeoutMs: 5 });
    expect(result).toEqual({ ok: false, reason: "timeout", path: key.path, code: "image.timeout", message: "请求超时" });
  });

  it("shows a missing file's reason on the fallback card", async () => {
    const notFound = Object.assign(new Error("no such file"), { status: 404 });
    render(() => <InlineLocalImageView sessionId="s1" messageId="m404" path="/srv/p/gone.png" variant="explicit" fetcher={() => Promise.reject(notFound)} />);
    expect(await screen.findByText("找不到该图片文件")).toBeInTheDocument();
    expect(screen.getByText("gone.png")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "/srv/p/gone.png" })).toBeInTheDocument();
  });
});

describe("revealing attachments", () => {
  const attachment = { path: "/home/u/report.pdf", sha256: "f".repeat(64), assetId: "f".repeat(64) };

  it("refuses once the engine moved to another port", async () => {
    mergeDesktopRuntimeInfo({ engineUrl: "http://127.0.0.1:4100", daemonUrl: "http://127.0.0.1:4200" });
    const shown = connectionStamp();
    expect(checkReveal(attachment, shown)).toBe("ok");
    mergeDesktopRuntimeInfo({ engineUrl: "http://127.0.0.1:4101" });
    expect(await revealAttachment(attachment, shown)).toBe(false);
    expect(toastList().at(-1)?.text).toBe("连接已改变，请重新打开附件");
  });

  it.each([
    [{ ...attachment, path: "report.pdf" }, "a relative path"],
    [{ ...attachment, path: "/home/u/a\nb.pdf" }, "a control character"],
    [{ ...attachment, assetId: "e".repeat(64) }, "a record that is not content-addressed"],
  ])("treats %j as not local (%s)", (candidate) => {
    mergeDesktopRuntimeInfo({ engineUrl: "http://127.0.0.1:4100", daemonUrl: "http://127.0.0.1:4200" });
    expect(checkReveal(candidate, connectionStamp())).toBe("not_local");
  });

  it("treats a remote engine as not local", () => {
    mergeDesktopRuntimeInfo({ engineUrl: "http://192.168.1.5:4100", daemonUrl: "http://127.0.0.1:4200" });
    expect(checkReveal(attachment, connectionStamp())).toBe("not_local");
  });
});

describe("the session store's image lookups", () => {
  it("resolves from the live transcript, waits on running tools, and asks history for the rest", async () => {
    const { makeStore, ev, assistant, text: textPart } = await import("../sessionStoreSupport");
    const chart = image("/srv/p/out/chart.png");
    const older = image("/srv/p/old.png");
    const pages = vi.fn(async () => ({ messages: [{ id: "m0", role: "user", parts: [{ id: "i", kind: "image", image: older }] }], tools: [] }));
    const { store } = makeStore({ fetchImageHistory: pages });
    store.applyEvent(ev("message.start", assistant("m1", [{ id: "t", kind: "tool", toolCallId: "c1" }, textPart("p2", "")])));
    store.applyEvent(ev("tool.start", { toolCallId: "c1", tool: "render", messageId: "m1" }));
    expect(store.imageScope("m1", "p2")?.sources).toContainEqual({ pendingTool: "c1" });
    store.applyEvent(ev("tool.end", { toolCallId: "c1", status: "success", images: [chart] }));
    await expect(store.loadImageReference("m1", "p2", "/srv/p/out/chart.png")).resolves.toEqual(chart);
    expect(pages).not.toHaveBeenCalled();
    await expect(store.loadImageReference("m0", "i", "/srv/p/old.png")).resolves.toEqual(older);
    expect(pages).toHaveBeenCalledTimes(1);
    store.dispose();
  });
});
