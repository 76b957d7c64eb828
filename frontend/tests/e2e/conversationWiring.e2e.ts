import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The conversation as the app wires it, nothing stubbed: a picture in a reply opens the window's
// image viewer, and a session deleted from the list leaves nothing of it in storage.
describe("conversation wiring in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
  const WORKSPACE = "/work/登录页";

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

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
});
