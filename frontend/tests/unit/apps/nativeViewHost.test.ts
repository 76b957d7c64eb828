// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { shellPartition, ownerKeyOf } from "../../../src/apps/nativeViews/storageKeys";
import type { NativeViewCall } from "../support/fakeNativeViewShell";
import { setUpHost, settle, tokenFor } from "./nativeViewFixture";

const bounds = { x: 10, y: 20, width: 200, height: 100 };

afterEach(() => {
  document.body.innerHTML = "";
  vi.useRealTimers();
});

/** A frame of app "a" with one view created and asked to show. */
async function withShownView() {
  const bed = setUpHost();
  const a = bed.frame("a");
  const created = await a.request("create", { url: "https://example.com/", partition: "main", bounds });
  const id = (created!.result as { id: string }).id;
  const shown = await a.request("layout", { id, visible: true });
  return { bed, a, id, shown };
}

describe("creating views", () => {
  it("sends the frame-shifted rectangle and the user's partition, then owns the view hidden until asked", async () => {
    const { bed, id, shown } = await withShownView();
    const [create] = bed.shell.callsOf("create");
    expect(create).toMatchObject({
      appId: "a",
      partition: shellPartition("a", ownerKeyOf(tokenFor("alice"))!, "main"),
      data: { url: "https://example.com/", bounds: { x: 110, y: 70, width: 200, height: 100 }, ephemeral: false },
    });
    expect(id).toBe("surface-1");
    const layouts = bed.shell.callsOf("layout").map((call) => call.data);
    expect(layouts).toEqual([{ id, visible: true, bounds: { x: 110, y: 70, width: 200, height: 100 } }]);
    expect(shown?.result).toEqual({ visible: true });
  });

  it.each([
    ["2 px wider than the frame", { bounds: { ...bounds, x: 0, width: 402 } }, "invalid_viewport"],
    ["a NaN size", { bounds: { ...bounds, height: Number.NaN } }, "invalid_viewport"],
    ["a zero width", { bounds: { ...bounds, width: 0 } }, "invalid_viewport"],
    ["no rectangle", { bounds: undefined }, "invalid_viewport"],
    ["a partition with a space", { partition: "a b" }, "invalid_storage_partition"],
    ["an 81-character partition", { partition: "p".repeat(81) }, "invalid_storage_partition"],
    ["a text ephemeral flag", { ephemeral: "yes" }, "invalid_ephemeral"],
  ])("refuses %s before the shell is asked", async (_name, change, code) => {
    const bed = setUpHost();
    const answer = await bed.frame("a").request("create", { url: "https://example.com/", partition: "main", bounds, ...change });
    expect(answer?.error).toBe(code);
    expect(bed.shell.callsOf("create")).toEqual([]);
  });

  it("accepts a rectangle 1 px wider than the frame, and passes the shell's URL refusals on", async () => {
    const bed = setUpHost();
    const a = bed.frame("a");
    expect((await a.request("create", { url: "https://x.test/", partition: "p", bounds: { x: 0, y: 0, width: 401, height: 300 } }))?.result).toEqual({ id: "surface-1" });
    expect((await a.request("create", { url: "file:///etc/passwd", partition: "p", bounds }))?.error).toBe("unsupported_url");
    expect((await a.request("navigate", { id: "surface-1", url: "javascript:alert(1)" }))?.error).toBe("unsupported_url");
  });

  it("gives two users two partitions for one app and name", async () => {
    const bed = setUpHost();
    const a = bed.frame("a");
    await a.request("create", { url: "https://x.test/", partition: "p", bounds });
    bed.signIn(tokenFor("bob"));
    await a.request("create", { url: "https://x.test/", partition: "p", bounds });
    const [first, second] = bed.shell.callsOf("create") as [NativeViewCall, NativeViewCall];
    expect(first.partition).not.toBe(second.partition);
    expect(first.client).not.toBe(second.client);
    expect(bed.shell.callsOf("dispose-client").map((call) => call.client)).toEqual([first.client]);
  });
});

describe("signed out", () => {
  it("answers capabilities without a storage key and refuses everything else", async () => {
    const bed = setUpHost({ token: null });
    const a = bed.frame("a");
    expect((await a.request("capabilities"))?.result).toMatchObject({ engine: "WebKitGTK 2.44.0", storageKey: null });
    for (const operation of ["create", "clipboard-write", "menu", "layout", "status"]) {
      expect((await a.request(operation, { text: "x" }))?.error).toBe("请先登录 Zuvi");
    }
    expect(bed.shell.calls.map((call) => call.operation)).toEqual(["capabilities"]);
    expect(bed.copied).toEqual([]);
  });

  it("gives a signed-in app a storage key of 32 hex digits", async () => {
    const answer = await setUpHost().frame("a").request("capabilities");
    expect((answer?.result as { storageKey: string }).storageKey).toMatch(/^[0-9a-f]{32}$/);
  });
});

describe("which views an app may use", () => {
  it("refuses another app's view without asking the shell", async () => {
    const { bed, id } = await withShownView();
    const b = bed.frame("b", { x: 600, y: 50, width: 300, height: 300 });
    const before = bed.shell.calls.length;
    for (const operation of ["layout", "navigate", "close", "cookies"]) {
      expect((await b.request(operation, { id, url: "https://x.test/" }))?.error).toBe("view_not_owned");
    }
    expect(bed.shell.calls.length).toBe(before);
  });

  it("answers focus on a covered view without the shell, and unknown operations with their code", async () => {
    const { bed, a, id } = await withShownView();
    bed.cover(document.createElement("div"));
    const before = bed.shell.calls.length;
    expect((await a.request("focus", { id }))?.result).toEqual({ focused: false });
    expect(bed.shell.calls.slice(before).map((call) => call.operation)).not.toContain("focus");
    expect((await a.request("execute-script", { id }))?.error).toBe("unknown_native_view_operation");
  });

  it("copies text to the clipboard within its limit", async () => {
    const bed = setUpHost();
    const a = bed.frame("a");
    expect((await a.request("clipboard-write", { text: "复制" }))?.result).toEqual({ copied: true });
    expect((await a.request("clipboard-write", { text: "x".repeat(4_000_001) }))?.error).toBe("invalid_clipboard_text");
    expect(bed.copied).toEqual(["复制"]);
  });
});

describe("visibility", () => {
  it("hides every view while a dialog is shown and shows them again on the next 120 ms pass", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { bed, id } = await withShownView();
    const dialog = document.createElement("div");
    dialog.setAttribute("role", "dialog");
    dialog.getBoundingClientRect = () => ({ x: 0, y: 0, width: 300, height: 200 }) as DOMRect;
    document.body.append(dialog);
    await vi.advanceTimersByTimeAsync(120);
    await settle();
    dialog.remove();
    await vi.advanceTimersByTimeAsync(120);
    await settle();
    expect(bed.shell.callsOf("layout").map((call) => call.data.visible)).toEqual([true, false, true]);
    expect(bed.shell.callsOf("layout")[1]?.data).toEqual({ id, visible: false });
  });

  it("runs one layout pass at a time and once more for requests that came meanwhile", async () => {
    const { bed, a, id } = await withShownView();
    const release = bed.shell.hold("layout");
    bed.cover(document.createElement("div"));
    a.send("layout", { id, visible: true }, "l1");
    await settle();
    a.send("layout", { id, visible: false, bounds: { ...bounds, x: 50 } }, "l2");
    await settle();
    expect(bed.shell.callsOf("layout")).toHaveLength(2);
    release();
    await settle();
    // The re-run finds the view already hidden: nothing more to send.
    expect(bed.shell.callsOf("layout")).toHaveLength(2);
    expect([a.answerTo("l1")?.result, a.answerTo("l2")?.result]).toEqual([{ visible: false }, { visible: false }]);
  });
});

describe("resets", () => {
  it("drops an answer that arrives after the frame reloaded (only the session change is told) and disposes the old client once", async () => {
    const { bed, a, id } = await withShownView();
    const release = bed.shell.hold("status");
    a.send("status", { id }, "late");
    await settle();
    a.reload();
    a.reload();
    release();
    await settle();
    expect(a.answerTo("late")).toEqual({ type: "zuvi:native-view:result", requestId: "late", error: "native_view_session_changed" });
    expect(a.posted.filter((message) => message.type === "zuvi:native-view:reset")).toHaveLength(2);
    expect(bed.shell.callsOf("dispose-client").map((call) => call.client)).toEqual(["client-1"]);
    expect((await a.request("layout", { id, visible: true }))?.error).toBe("view_not_owned");
  });

  it("closes a view created for a page that reloaded meanwhile, and reports the session change", async () => {
    const bed = setUpHost();
    const a = bed.frame("a");
    const release = bed.shell.hold("create");
    a.send("create", { url: "https://x.test/", partition: "p", bounds }, "c1");
    await settle();
    a.reload();
    release();
    await settle();
    expect(a.answerTo("c1")?.error).toBe("native_view_session_changed");
    expect(bed.shell.callsOf("close")[0]).toMatchObject({ client: "client-1", data: { id: "surface-1" } });
    expect(bed.shell.views.size).toBe(0);
  });

  it("disposes the client when detached and answers nothing afterwards", async () => {
    const { bed, a, id } = await withShownView();
    a.detach();
    expect(bed.shell.callsOf("dispose-client")).toHaveLength(1);
    expect(await a.request("status", { id })).toBeUndefined();
  });
});

describe("shell events", () => {
  it("relays only the current client's events, owns popups of owned views and closes the rest", async () => {
    const { bed, a, id } = await withShownView();
    const b = bed.frame("b", { x: 600, y: 50, width: 300, height: 300 });
    bed.shell.emit({ client: "client-1", id: "surface-7", kind: "created", data: { parent: id, url: "https://x.test/popup" } });
    bed.shell.emit({ client: "client-1", id: "surface-8", kind: "created", data: { parent: "surface-99", url: "https://x.test/" } });
    bed.shell.emit({ client: "client-2", id: "surface-9", kind: "title", data: { title: "B" } });
    bed.shell.emit({ client: "someone", id, kind: "load", data: {} });
    await settle();
    expect(a.posted.filter((message) => message.type === "zuvi:native-view:event")).toEqual([
      { type: "zuvi:native-view:event", id: "surface-7", kind: "created", data: { parent: id, url: "https://x.test/popup" } },
      { type: "zuvi:native-view:event", id: "surface-8", kind: "created", data: { parent: "surface-99", url: "https://x.test/" } },
    ]);
    expect(b.posted.filter((message) => message.type === "zuvi:native-view:event")).toEqual([
      { type: "zuvi:native-view:event", id: "surface-9", kind: "title", data: { title: "B" } },
    ]);
    expect(bed.shell.callsOf("close").map((call) => call.data.id)).toEqual(["surface-8"]);
    expect((await a.request("status", { id: "surface-7" }))?.error).not.toBe("view_not_owned");
  });

  it("closes a view the shell reports closed, relays it, and forgets it", async () => {
    const { bed, a, id } = await withShownView();
    bed.shell.emit({ client: "client-1", id, kind: "closed" });
    await settle();
    expect(bed.shell.callsOf("close").map((call) => call.data)).toEqual([{ id }]);
    expect(a.posted.at(-1)).toEqual({ type: "zuvi:native-view:event", id, kind: "closed", data: undefined });
    expect((await a.request("layout", { id, visible: true }))?.error).toBe("view_not_owned");
  });
});

describe("menus from the app", () => {
  it("opens at the frame's rectangle in the window and pauses layout passes until it ends", async () => {
    let close!: (key: string | null) => void;
    const opened: unknown[] = [];
    const bed = setUpHost({ menu: { open: (request, frame) => (opened.push({ request, frame }), new Promise((resolve) => (close = (key) => resolve({ key })))) } });
    const a = bed.frame("a");
    const created = await a.request("create", { url: "https://x.test/", partition: "p", bounds });
    const id = (created!.result as { id: string }).id;
    a.send("menu", { x: 5, y: 6, items: [{ text: "复制", key: "copy" }] }, "m1");
    await settle();
    expect(opened).toEqual([{ request: { x: 5, y: 6, items: [{ text: "复制", key: "copy" }] }, frame: { x: 100, y: 50, width: 400, height: 300 } }]);
    expect((await a.request("menu", { x: 0, y: 0, items: [] }))?.error).toBe("menu_busy");
    a.send("layout", { id, visible: true }, "l1");
    await settle();
    expect(bed.shell.callsOf("layout")).toEqual([]);
    close("copy");
    await settle();
    expect(a.answerTo("m1")?.result).toEqual({ key: "copy" });
    expect(bed.shell.callsOf("layout").map((call) => call.data.visible)).toEqual([true]);
  });
});
