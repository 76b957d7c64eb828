import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { announceServices, presetFakeShell, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

interface SplashGlobals {
  ICONS_BASE_URI?: string;
  __ZUVI_STARTUP_VIDEO_SKIPPED__?: boolean;
  __ZUVI_STARTUP_VIDEO_SRC__?: string;
  __ZUVI_STARTUP_VIDEO_PROMISE__?: Promise<void>;
}

describe("boot of the built page in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  /** A page that knows the fake services' URLs from the start, or (inShell) only from the shell's answer. */
  async function newPage(inShell = false): Promise<{ page: Page; errors: string[]; requests: string[] }> {
    const page = await bed.newPage();
    const errors: string[] = [];
    const requests: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("request", (request) => requests.push(new URL(request.url()).pathname));
    if (inShell) {
      await presetFakeShell(page, {
        ...bed.serviceShellAnswers(),
        get_pending_auth_deep_link: null,
        "plugin:window|is_fullscreen": false,
        "plugin:window|is_maximized": false,
      });
    } else {
      await announceServices(page, bed.serviceUrls());
    }
    return { page, errors, requests };
  }

  it("plays one clip once, fades out, moves the main window to /agent, and skips the splash after a reload", async () => {
    const { page, errors } = await newPage();
    await page.goto(bed.server.url + "/#/session/1");
    expect(new URL(page.url()).pathname + new URL(page.url()).hash).toBe("/agent#/session/1");
    await page.locator("#zuvi-preload-splash").waitFor({ state: "attached" });
    const source = await page.evaluate(() => (window as SplashGlobals).__ZUVI_STARTUP_VIDEO_SRC__);
    expect(source).toMatch(/^\/startup\/startup-[1-7]\.mp4$/);
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe("kilo-vscode");
    // The clip really decodes: it becomes visible and the loading layer goes.
    await page.locator("#zuvi-preload-video.is-ready").waitFor({ state: "attached", timeout: 10_000 });
    expect(await page.locator("#zuvi-preload-loading").count()).toBe(0);
    // The splash ends by its 10 s limit at the latest, later still on a loaded machine.
    await page.locator("#zuvi-preload-splash.is-exiting").waitFor({ state: "attached", timeout: 15_000 });
    await page.evaluate(() => (window as SplashGlobals).__ZUVI_STARTUP_VIDEO_PROMISE__);
    expect(await page.evaluate(() => localStorage.getItem("zuvi:startup-splash-seen"))).toBe("1");
    expect(await page.evaluate(() => localStorage.getItem("zuvi:last-startup-video"))).toBe(source);
    await page.locator(WORKSPACE_FRAME).waitFor();

    await page.reload();
    expect(new URL(page.url()).pathname).toBe("/agent");
    await page.locator(WORKSPACE_FRAME).waitFor();
    expect(await page.locator("#zuvi-preload-splash").count()).toBe(0);
    expect(await page.evaluate(() => (window as SplashGlobals).__ZUVI_STARTUP_VIDEO_SKIPPED__)).toBe(true);
    expect(errors).toEqual([]);
    await page.close();
  });

  it("keeps a popout window's path and query and renders only its shell", async () => {
    const { page, errors, requests } = await newPage();
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/index.html?popout-window=popout%3Atab-1&x=2#/a");
    await page.getByTestId("popout-window").waitFor();
    const url = new URL(page.url());
    expect([url.pathname, url.search, url.hash]).toEqual(["/index.html", "?popout-window=popout%3Atab-1&x=2", "#/a"]);
    expect(await page.getByTestId("popout-window").getAttribute("data-popout-label")).toBe("popout:tab-1");
    expect(await page.evaluate(() => document.body.classList.contains("zuvi-popout-window"))).toBe(true);
    expect(await page.locator(WORKSPACE_FRAME).count()).toBe(0);
    expect(requests.filter((path) => path.includes("AgentSplitShell"))).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it("reaches the daemon the shell names and shows the notices that matter as toasts, only logging the others", async () => {
    const { page } = await newPage(true);
    const console: string[] = [];
    page.on("console", (message) => console.push(message.text()));
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/agent");
    await page.locator(WORKSPACE_FRAME).waitFor();
    expect(await page.locator(".zuvi-window-chrome").count()).toBe(1);
    // The custom frame's corners are square, and so is the page's root under them.
    expect(await page.evaluate(() => getComputedStyle(document.getElementById("root")!).borderTopLeftRadius)).toBe("0px");
    await expect.poll(async () => ((await bed.fakes.control("daemon", "state")) as { streams: number }).streams).toBeGreaterThan(0);
    await bed.fakes.control("daemon", "push", { data: { type: "ext.notice", level: "info", text: "plugin loaded" } });
    await bed.fakes.control("daemon", "push", { data: { type: "ext.notice", level: "warning", text: "plugin slow" } });
    await page.getByText("plugin slow").waitFor();
    expect(console).toContain("[ext-notice] plugin loaded");
    expect(await page.getByText("plugin loaded").count()).toBe(0);
    await page.close();
  });

  it("fetches the workspace only once the sign-in gate admits the user", async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: false });
    try {
      const { page, requests } = await newPage();
      await skipStartupSplash(page);
      await page.goto(bed.server.url + "/agent");
      await page.locator(".zuvi-login-card").waitFor();
      expect(await page.locator(".zuvi-window-chrome, [data-testid=update-notice]").count()).toBe(1);
      expect(requests.filter((path) => path.includes("AgentSplitShell"))).toEqual([]);
      await page.close();
    } finally {
      await bed.fakes.control("daemon", "config", { loggedIn: true });
    }
  });
});
