import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The conversation as the app wires it, nothing stubbed: a picture in a reply opens the window's
// image viewer, a session deleted from the list leaves nothing of it in storage, opening a
// finished session marks its reply read for the home page, and a read-aloud stream that fails
// once the audio started still says so.
describe("conversation wiring in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
  const WORKSPACE = "/work/登录页";

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  const LEDGER_PREFIX = "zuvi:home-activity:v1:";
  /** The read marks of the home page's activity ledger (one signed-in account). */
  const readMarks = (page: Page) =>
    page.evaluate((prefix) => {
      const key = Object.keys(localStorage).find((name) => name.startsWith(prefix) && !name.slice(prefix.length).includes(":"));
      return key ? ((JSON.parse(localStorage.getItem(key) ?? "{}") as { readSessions?: Record<string, number> }).readSessions ?? {}) : {};
    }, LEDGER_PREFIX);

  /** The engine's record of a session once its scripted turn has ended. */
  async function finishedSession(id: string): Promise<{ updatedAt: number; lastTerminal: { reason: string; at: number } }> {
    const read = async () => (await (await fetch(`${bed.serviceUrls().engineUrl}/agent/sessions/${encodeURIComponent(id)}`)).json()) as Record<string, unknown>;
    await expect.poll(async () => ((await read()).lastTerminal as { reason?: string } | undefined)?.reason, { timeout: 10_000 }).toBe("completed");
    return (await read()) as never;
  }

  async function openApp(path: string, theme: "dark" | "light" = "dark"): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => {
      localStorage.setItem("zuvi.theme.preference", preference);
      localStorage.setItem("zuvi:agent-sidebar-docked", "true");
    }, theme);
    await page.goto(`${bed.server.url}${path}`);
    await page.locator(".tovu-agent").waitFor();
    return page;
  }

  it("opens a reply's picture in the image viewer; Escape and the close button close it", async () => {
    const session = (await bed.fakes.control("engine", "sessions", { workspace: WORKSPACE, title: "截图" })) as { id: string };
    await bed.fakes.control("engine", "run", { sessionId: session.id, script: "reply-image", prompt: { text: "给我看看登录页" } });
    for (const theme of ["dark", "light"] as const) {
      const page = await openApp(`/agent/session/${encodeURIComponent(session.id)}`, theme);
      const picture = page.locator("[data-image-row] img");
      await picture.click();
      const viewer = page.getByTestId("image-lightbox");
      await viewer.waitFor();
      expect(await page.getByTestId("lightbox-image").getAttribute("src")).toMatch(/^data:image\/png;base64,/);
      await saveScreenshot(page, `image-viewer-${theme}`);
      await page.keyboard.press("Escape");
      await viewer.waitFor({ state: "detached" });
      await picture.click();
      await viewer.getByRole("button", { name: "关闭", exact: true }).click();
      await viewer.waitFor({ state: "detached" });
      await page.close();
    }
  });

  it("deleting a session from the list forgets it: no storage key of it is left", async () => {
    const keep = (await bed.fakes.control("engine", "sessions", { workspace: WORKSPACE, title: "保留" })) as { id: string };
    const gone = (await bed.fakes.control("engine", "sessions", { workspace: WORKSPACE, title: "删除我" })) as { id: string };
    const page = await openApp(`/agent/session/${encodeURIComponent(gone.id)}`);
    const row = (id: string) => page.locator(`.tovu-session-row[data-session-id="${id}"]`);
    await row(keep.id).waitFor();
    // What the page keeps for a session: a draft, a held queue, view memory.
    await page.evaluate((id) => {
      localStorage.setItem(`zuvi:agent-draft:session:${id}`, JSON.stringify({ v: 1, text: "草稿", attachments: [], updatedAt: 1 }));
      localStorage.setItem(`zuvi:agent-queue:${id}`, "[]");
      localStorage.setItem(`zuvi:agent-verbosity:${id}`, "\"verbose\"");
    }, gone.id);
    await row(keep.id).locator("a").click();
    await page.waitForURL(new RegExp(`/agent/session/${keep.id}$`));
    await page.evaluate((sessionId) => window.dispatchEvent(new CustomEvent("zuvi:session-menu", { detail: { sessionId, x: 60, y: 120 } })), gone.id);
    await page.locator('[data-list-menu] [data-item="delete"]').click();
    await page.locator('[role="dialog"] button', { hasText: "删除" }).click();
    await row(gone.id).waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate((id) => Object.keys(localStorage).filter((key) => key.includes(id)), gone.id)).toEqual([]);
    await page.close();
  });

  it("opening a finished session marks its reply read, so the home page no longer counts it unread", async () => {
    const session = (await bed.fakes.control("engine", "sessions", { workspace: WORKSPACE, title: "已完成" })) as { id: string };
    await bed.fakes.control("engine", "run", { sessionId: session.id, script: "reply-image", prompt: { text: "给我看看登录页" } });
    const record = await finishedSession(session.id);
    const page = await openApp("/");
    await page.locator(".tovu-home[data-phase]").waitFor();
    expect((await readMarks(page))[session.id]).toBeUndefined();

    await page.locator(`.tovu-session-row[data-session-id="${session.id}"] a`).click();
    await page.locator("[data-image-row] img").waitFor();
    // The home page lists an unread reply while its completion is newer than the read mark.
    await expect.poll(async () => (await readMarks(page))[session.id]).toBeGreaterThanOrEqual(record.lastTerminal.at);
    await page.close();
  });

  it("a read-aloud stream that fails after its audio started shows the error", async () => {
    const session = (await bed.fakes.control("engine", "sessions", { workspace: WORKSPACE, title: "朗读" })) as { id: string };
    await bed.fakes.control("engine", "run", { sessionId: session.id, script: "reply-image", prompt: { text: "给我看看登录页" } });
    await finishedSession(session.id);
    // Two chunks of a tenth of a second of silence; the stream breaks between them.
    await bed.fakes.control("engine", "composer", { tts: { chunks: [silentWav(0.1), silentWav(0.1)], errorAfter: 1, error: "语音合成服务中断", gapMs: 30 } });
    const page = await openApp(`/agent/session/${encodeURIComponent(session.id)}`);
    const footer = page.locator("[data-reply-footer]").last();
    await footer.getByRole("button", { name: "朗读", exact: true }).click();
    await page.locator(".zuvi-toast", { hasText: "语音合成服务中断" }).waitFor();
    await footer.getByRole("button", { name: "朗读", exact: true }).waitFor();
    await page.close();
  });
});

/** A mono 16-bit PCM WAV of silence, base64-encoded, as the engine's speech chunks carry them. */
function silentWav(seconds: number, rate = 16_000): string {
  const samples = Math.round(seconds * rate);
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write("RIFF", 0, "ascii");
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write("WAVEfmt ", 8, "ascii");
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36, "ascii");
  wav.writeUInt32LE(samples * 2, 40);
  return wav.toString("base64");
}
