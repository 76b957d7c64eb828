// Friend file transfer on the app build against the fake daemon: a file chosen with the file
// button is hashed in the worker, uploaded, sent and shown in its bubble; an incoming picture
// shows; a friend's HTML file runs locked in its frame (its fetches never leave); a video whose
// preview ticket fails is not asked again for 60 s; the local storage panel clears items.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { deflateRawSync } from "node:zlib";
import { encodePng } from "../../../tests/fixtures/fake-services/puzzle-png.mjs";
import { zip } from "../support/zipArchive";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
const FRIEND = "20001";
const THREAD = `person:${FRIEND}`;
const MIB = 1024 * 1024;

// Another loopback server: the HTML preview's script must not reach it either.
let other: Server;
let otherUrl = "";
const otherHits: string[] = [];
beforeAll(async () => {
  other = createServer((req, res) => {
    otherHits.push(req.url ?? "");
    res.writeHead(200, { "Access-Control-Allow-Origin": "*" }).end("ok");
  });
  await new Promise<void>((resolve) => other.listen(0, "127.0.0.1", resolve));
  otherUrl = `http://127.0.0.1:${(other.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((resolve) => {
  other.close(() => resolve());
  other.closeAllConnections();
}));

beforeEach(async () => {
  await bed.fakes.control("engine", "reset", {});
  await bed.fakes.control("daemon", "reset", {});
  await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
});

interface Attachment { id: string; name: string; kind: string; mime: string; size: number }

/** The friend's message carrying `attachments`, all of them received. */
function incoming(seq: number, text: string, attachments: Attachment[]) {
  return {
    seq, conversation: THREAD, peer: FRIEND, direction: "in", kind: "person.text", requestId: `r-${seq}`, text,
    createdAt: new Date(Date.now() - 60_000 + seq).toISOString(), read: true, peerRead: false, state: "delivered",
    attachments: attachments.map((a) => ({ ...a, sha256: "0".repeat(64) })),
    attachmentStates: Object.fromEntries(attachments.map((a) => [a.id, { state: "ready", receivedBytes: a.size }])),
  };
}

async function seedThread(messages: unknown[]): Promise<void> {
  await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: FRIEND, nickname: "阿明", remark: "" }], conversations: { [THREAD]: { messages } } });
}

async function openApp(theme: "light" | "dark", beforeBoot?: (page: Page) => Promise<void>): Promise<Page> {
  const page = await bed.newPage();
  page.setDefaultTimeout(10_000);
  await page.setViewportSize({ width: 1200, height: 780 });
  await page.addInitScript((preference) => {
    localStorage.clear();
    localStorage.setItem("zuvi.theme.preference", preference);
    localStorage.setItem("zuvi:agent-sidebar-docked", "true");
  }, theme);
  await beforeBoot?.(page);
  await announceServices(page, bed.serviceUrls());
  await skipStartupSplash(page);
  await page.goto(`${bed.server.url}/agent`);
  await page.locator(WORKSPACE_FRAME).waitFor();
  if (!(await page.locator(".fc-workspace").isVisible())) await page.getByRole("button", { name: "好友消息" }).click();
  await page.locator(".fc-workspace").waitFor();
  return page;
}

const filesState = async () =>
  ((await bed.fakes.control("daemon", "friends/state", undefined, "GET")) as {
    files: { uploads: Array<{ id: string; name: string; sha256: string; confirmed: string | null }>; ticketsAsked: string[]; clears: unknown[] };
    live: { sends: Array<{ text: string; uploads?: string[]; fileOnly?: boolean }> };
  });

describe("friend files on the app", () => {
  it("uploads a file from the file button, sends it into its bubble, and shows an incoming picture", async () => {
    const picture = encodePng(96, 64, (x: number, y: number) => [40 + x * 2, 120, 80 + y * 2]);
    await seedThread([incoming(1, "看看这张照片", [{ id: "img-1", name: "海边.png", kind: "image", mime: "image/png", size: picture.length }])]);
    await bed.fakes.control("daemon", "friends/files", { contents: { "img-1": { name: "海边.png", mime: "image/png", base64: picture.toString("base64") } } });
    const page = await openApp("light");
    await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();

    const photo = page.locator('.fc-attachment[data-attachment-id="img-1"] img');
    await photo.waitFor();
    await expect.poll(() => photo.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(96);

    const content = Buffer.from("会议纪要\n".repeat(40_000));
    const chooser = page.waitForEvent("filechooser");
    await page.locator(".fc-tool-file").click();
    await (await chooser).setFiles({ name: "纪要.txt", mimeType: "text/plain", buffer: content });
    await page.locator('.fc-chosen-file[data-state="ready"]').waitFor();
    await page.locator(".fc-send").click();

    const bubble = page.locator(".fc-message-out:not(.fc-pending) .fc-attachment").filter({ hasText: "纪要.txt" });
    await bubble.waitFor();
    expect(await page.locator(".fc-chosen-file").count()).toBe(0);
    const state = await filesState();
    const { createHash } = await import("node:crypto");
    expect(state.files.uploads).toEqual([expect.objectContaining({ name: "纪要.txt", confirmed: createHash("sha256").update(content).digest("hex") })]);
    expect(state.live.sends).toEqual([expect.objectContaining({ text: "纪要.txt", uploads: [state.files.uploads[0]!.id], fileOnly: true })]);
    await saveScreenshot(page, "friends-files-sent-light");
    await page.close();
  });

  it("runs a friend's HTML file in frames sandboxed to scripts whose fetches and navigation never leave", async () => {
    const html = `<p id="done">网页内容</p><script>
      fetch(${JSON.stringify(`${bed.serviceUrls().daemonUrl}/frends/command?probe=1`)}, { method: "POST", body: "{}" }).catch(() => {});
      fetch(${JSON.stringify(`${otherUrl}/probe`)}).catch(() => {});
      new Image().src = ${JSON.stringify(`${otherUrl}/pixel`)};
      document.body.dataset.ran = "yes";
      setTimeout(() => { location.href = ${JSON.stringify(`${otherUrl}/navigate`)}; }, 700);
    </script>`;
    await seedThread([incoming(1, "网页", [{ id: "html-1", name: "报告.html", kind: "file", mime: "text/html", size: Buffer.byteLength(html) }])]);
    await bed.fakes.control("daemon", "friends/files", { contents: { "html-1": { name: "报告.html", mime: "text/html", base64: Buffer.from(html).toString("base64") } } });
    const page = await openApp("dark");
    await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();
    await page.locator('.fc-attachment[data-attachment-id="html-1"]').getByRole("button", { name: "预览" }).click();

    const frame = page.locator(".fc-viewer-frame");
    await frame.waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(await frame.getAttribute("srcdoc")).toMatch(/^<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'/);
    // The file's document is the frame inside the visible one.
    const file = () => page.frames().find((f) => f.parentFrame() && f.parentFrame() !== page.mainFrame())!;
    await expect.poll(() => file()?.evaluate(() => document.body.dataset.ran).catch(() => null)).toBe("yes");
    await saveScreenshot(page, "friends-files-html-preview-dark");
    await page.waitForTimeout(1_500);
    expect((await bed.fakes.requests("daemon")).filter((r) => r.path.includes("probe") || "probe" in (r.query ?? {}))).toEqual([]);
    expect(otherHits).toEqual([]);
    await page.keyboard.press("Escape");
    await frame.waitFor({ state: "detached" });
    await page.close();
  });

  it("shows a presentation's slides in number order and moves with the arrow keys", async () => {
    const slide = (...texts: string[]) => Buffer.from(`<p:sld>${texts.map((t) => `<a:p><a:r><a:t>${t}</a:t></a:r></a:p>`).join("")}</p:sld>`);
    const deck = zip([
      { name: "ppt/slides/slide10.xml", data: deflateRawSync(slide()), method: 8, size: slide().length },
      { name: "ppt/slides/slide1.xml", data: deflateRawSync(slide("季度总结", "收入增长 12%", "新用户 3,400")), method: 8, size: slide("季度总结", "收入增长 12%", "新用户 3,400").length },
      { name: "ppt/slides/slide2.xml", data: slide("下季度计划"), method: 0, size: slide("下季度计划").length },
    ]);
    await seedThread([incoming(1, "幻灯片", [{ id: "ppt-1", name: "季度.pptx", kind: "file", mime: "application/vnd.openxmlformats-officedocument.presentationml.presentation", size: deck.length }])]);
    await bed.fakes.control("daemon", "friends/files", { contents: { "ppt-1": { name: "季度.pptx", mime: "application/octet-stream", base64: Buffer.from(deck).toString("base64") } } });
    const page = await openApp("dark");
    await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();
    await saveScreenshot(page, "friends-files-bubbles-dark");
    await page.locator('.fc-attachment[data-attachment-id="ppt-1"]').getByRole("button", { name: "预览" }).click();
    const title = page.locator(".fc-slide-title");
    await expect.poll(() => title.textContent()).toBe("季度总结");
    expect(await page.locator(".fc-slide p").allTextContents()).toEqual(["收入增长 12%", "新用户 3,400"]);
    await saveScreenshot(page, "friends-files-slides-dark");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => title.textContent()).toBe("下季度计划");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => title.textContent()).toBe("Slide 10");
    await page.keyboard.press("Escape");
    await page.locator(".fc-viewer").waitFor({ state: "detached" });
    await page.close();
  });

  it("leaves a 20 MiB video whose ticket failed without preview and asks again only after 60 s", async () => {
    await seedThread([incoming(1, "视频", [{ id: "vid-1", name: "旅行.mp4", kind: "video", mime: "video/mp4", size: 20 * MIB }])]);
    await bed.fakes.control("daemon", "friends/files", { failTickets: ["vid-1"] });
    const page = await openApp("light", (p) => p.clock.install());
    const reopen = async () => {
      await page.locator(".fc-me-open").click();
      await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();
      await page.locator('.fc-attachment[data-attachment-id="vid-1"]').waitFor();
    };
    // The 60 s count from when the page took the failure in, not from when the daemon was asked:
    // on a loaded machine the answer can reach the page after the clock was moved on.
    const failedTicket = page.waitForResponse((response) => response.url().endsWith("/files/preview-ticket"));
    await page.locator(`.fc-row[data-conversation="${THREAD}"]`).click();
    const card = page.locator('.fc-attachment[data-attachment-id="vid-1"]');
    await card.waitFor();
    expect((await failedTicket).status()).toBe(503);
    await (await failedTicket).finished();
    expect((await filesState()).files.ticketsAsked).toEqual(["vid-1"]);
    expect(await card.locator("video").count()).toBe(0);

    await page.clock.fastForward(30_000);
    await reopen();
    await page.waitForTimeout(300);
    expect((await filesState()).files.ticketsAsked).toEqual(["vid-1"]);
    expect((await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/reception/files/content")).toEqual([]);

    await page.clock.fastForward(31_000);
    await reopen();
    await expect.poll(async () => (await filesState()).files.ticketsAsked).toEqual(["vid-1", "vid-1"]);
    await page.close();
  });

  it("shows local storage and clears a receiving item with the stop wording; protected items have no clear", async () => {
    await seedThread([]);
    await bed.fakes.control("daemon", "friends/files", {
      storage: {
        attachmentBytes: 3 * 1024 ** 3, partialBytes: 1536, metadataBytes: 1023, freeBytes: 120 * 1024 ** 3,
        items: [
          { area: "received", key: "k-ready", name: "合同.pdf", storedBytes: 1536, state: "ready" },
          { area: "received", key: "k-partial", name: "电影.mkv", storedBytes: 1023, state: "receiving" },
          { area: "selected", key: "k-protected", name: "备份.zip", storedBytes: 3 * 1024 ** 3, state: "ready", protected: true },
        ],
      },
    });
    const page = await openApp("dark");
    await page.locator(".fc-me-open").click();
    await page.getByRole("button", { name: "本机存储" }).click();
    await page.locator('.fc-storage-item[data-key="k-ready"]').waitFor();
    expect(await page.locator(".fc-storage-sizes dd").allTextContents()).toEqual(["3.00 GiB", "1.5 KiB", "1023 B", "120.00 GiB"]);
    expect(await page.locator('.fc-storage-item[data-key="k-protected"] .fc-storage-clear').count()).toBe(0);
    expect(await page.locator('.fc-storage-item[data-key="k-protected"]').textContent()).toContain("用于发送，请先停止相关发送");

    await page.locator('.fc-storage-item[data-key="k-partial"] .fc-storage-clear').click();
    const confirm = page.locator(".fc-confirm");
    expect(await confirm.locator("p").textContent()).toBe("停止接收并清理这份副本？后续需重新下载或请对方重新发送。");
    await saveScreenshot(page, "friends-files-storage-dark");
    await confirm.getByRole("button", { name: "停止并清理" }).click();
    await page.locator('.fc-storage-item[data-key="k-partial"]').waitFor({ state: "detached" });
    expect((await filesState()).files.clears).toEqual([{ area: "received", key: "k-partial", allowPartial: true }]);
    await page.close();
  });
});
