import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { FAKE_SHELL_BRIDGE } from "../support/fakeServices";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

// The sidebar against the app and the fake engine: the drawer of a narrow window with its focus
// rules, the float's edge and re-entry guard, a wheel swipe, and the three presentations drawn.
describe("sidebar in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
  const WORKSPACE = "/work/季度报告";
  const TITLES = ["整理第三季度销售数据", "给客户写一封跟进邮件", "修复登录页的样式问题"];

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    for (const title of TITLES) await bed.fakes.control("engine", "sessions", { workspace: WORKSPACE, title });
  });

  async function openPage(width: number, height: number, options: { theme?: string; shell?: boolean; pinned?: boolean } = {}): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width, height });
    // The tests share one browser profile: each page starts from the same sidebar settings, kept
    // across its own reloads.
    await page.addInitScript(
      ({ theme, pinned }) => {
        localStorage.setItem("zuvi.theme.preference", theme);
        if (sessionStorage.getItem("sidebar-test-started")) return;
        sessionStorage.setItem("sidebar-test-started", "1");
        localStorage.setItem("zuvi:agent-sidebar-docked", String(pinned));
        localStorage.removeItem("zuvi.nav.historyViewMode");
      },
      { theme: options.theme ?? "dark", pinned: options.pinned ?? false },
    );
    if (options.shell) {
      await page.addInitScript((urls) => {
        (window as unknown as Record<string, unknown>).__ZUVI_DESKTOP__ = urls;
        (window as unknown as Record<string, unknown>).__ZUVI_FAKE_SHELL_PRESET__ = {
          answers: { "plugin:window|is_fullscreen": false, "plugin:window|is_maximized": false },
        };
      }, bed.serviceUrls());
      await page.addInitScript({ path: FAKE_SHELL_BRIDGE });
    } else await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(`${bed.server.url}/agent`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    await page.locator("[data-sessions-list][data-loaded]").waitFor();
    return page;
  }

  const slot = (page: Page) => page.locator("#zuvi-agent-sidebar");
  const slotState = (page: Page) =>
    page.evaluate(() => {
      const element = document.getElementById("zuvi-agent-sidebar")!;
      const modifier = (name: string) => element.classList.contains(`tovu-agent-sidebar-slot--${name}`);
      return { docked: modifier("docked"), float: modifier("float"), drawer: modifier("drawer"), open: modifier("open") };
    });
  const isOpen = async (page: Page) => (await slotState(page)).open;
  /** Waits until the slot has finished sliding (its transitions). */
  const settled = (page: Page) =>
    page.waitForFunction(() => document.getElementById("zuvi-agent-sidebar")!.getAnimations().every((animation) => animation.playState !== "running"));
  const focusInSidebar = (page: Page) => page.evaluate(() => document.getElementById("zuvi-agent-sidebar")!.contains(document.activeElement));

  it("opens a modal drawer from the chrome's toggle in a 900 px window, keeps Tab inside and gives the focus back on Escape", async () => {
    const page = await openPage(900, 700, { shell: true });
    const toggle = page.locator(".zuvi-window-chrome-agent-toggle");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    expect(await slotState(page)).toEqual({ docked: false, float: false, drawer: true, open: false });
    await toggle.click();
    await expect.poll(() => slot(page).getAttribute("role")).toBe("dialog");
    expect(await slot(page).getAttribute("aria-modal")).toBe("true");
    expect(await slot(page).getAttribute("aria-label")).toBe("会话列表");
    expect(await toggle.getAttribute("aria-expanded")).toBe("true");
    expect(await page.locator(".tovu-agent-main").getAttribute("aria-hidden")).toBe("true");
    expect(await page.locator(".tovu-agent-main").evaluate((main) => (main as HTMLElement).inert)).toBe(true);
    expect(await focusInSidebar(page)).toBe(true);

    // Tab and Shift+Tab cycle inside the drawer.
    const stops = await slot(page).evaluate(
      (element) => [...element.querySelectorAll("a[href], button, input")].filter((node) => node.getClientRects().length > 0).length,
    );
    for (let i = 0; i < stops + 2; i += 1) {
      await page.keyboard.press("Tab");
      expect(await focusInSidebar(page)).toBe(true);
    }
    await page.keyboard.press("Shift+Tab");
    expect(await focusInSidebar(page)).toBe(true);

    // The backdrop lies under the drawer and over the main area.
    await settled(page);
    const hits = await page.evaluate(() => {
      const at = (x: number, y: number) => (document.elementFromPoint(x, y) as HTMLElement | null)?.closest("[data-sidebar-backdrop], #zuvi-agent-sidebar")?.id || "backdrop";
      return [at(100, 300), at(600, 300)];
    });
    expect(hits).toEqual(["zuvi-agent-sidebar", "backdrop"]);
    await page.getByRole("link", { name: TITLES[0]! }).waitFor();
    await saveScreenshot(page, "sidebar-drawer-dark");

    await page.keyboard.press("Escape");
    await expect.poll(() => isOpen(page)).toBe(false);
    expect(await toggle.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await slot(page).getAttribute("role")).toBeNull();
    expect(await page.locator(".tovu-agent-main").getAttribute("aria-hidden")).toBeNull();
    // The backdrop closes it too.
    await toggle.click();
    await page.locator("[data-sidebar-backdrop]").click({ position: { x: 500, y: 300 } });
    await expect.poll(() => isOpen(page)).toBe(false);
    await page.close();
  });

  it("closes the float on a press outside and does not let the edge reopen it until the pointer went 20 px right", async () => {
    const page = await openPage(1400, 860);
    expect(await slotState(page)).toEqual({ docked: false, float: true, drawer: false, open: false });
    await page.mouse.move(400, 400);
    await page.mouse.move(4, 400);
    await expect.poll(() => isOpen(page)).toBe(true);
    // A press outside the float by the window's edge (on the edge strip itself).
    await page.mouse.click(3, 400);
    await expect.poll(() => isOpen(page)).toBe(false);
    // Back onto the edge without going 20 px right of the window edge: stays closed.
    await page.mouse.move(15, 400, { steps: 3 });
    await page.mouse.move(3, 400, { steps: 2 });
    // The edge's own mouse entry has run by the time the page answers another round trip.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    expect(await isOpen(page)).toBe(false);
    await page.mouse.move(40, 400, { steps: 2 });
    await page.mouse.move(3, 400, { steps: 3 });
    await expect.poll(() => isOpen(page)).toBe(true);

    // Leaving the float closes it after its delay.
    await page.mouse.move(900, 400, { steps: 12 });
    await expect.poll(() => isOpen(page)).toBe(false);
    await page.close();
  });

  it("undocks when the docked sidebar is dragged left, and the edge waits until the pointer is back 30 px right", async () => {
    const page = await openPage(1400, 860, { pinned: true });
    await expect.poll(() => slotState(page)).toEqual({ docked: true, float: false, drawer: false, open: true });
    const brand = (await page.locator(".tovu-sidebar-brand-name").boundingBox())!;
    await page.mouse.move(brand.x + 60, brand.y + 5);
    await page.mouse.down();
    await page.mouse.move(brand.x + 20, brand.y + 8, { steps: 3 });
    await page.mouse.move(2, brand.y + 8, { steps: 3 });
    await page.mouse.up();
    await expect.poll(() => slotState(page)).toEqual({ docked: false, float: true, drawer: false, open: false });
    expect(await page.evaluate(() => localStorage.getItem("zuvi:agent-sidebar-docked"))).toBe("false");
    // Within 30 px of the edge the float stays away; beyond it, the edge brings it back.
    await page.mouse.move(25, 400, { steps: 2 });
    await page.mouse.move(3, 400, { steps: 2 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    expect(await isOpen(page)).toBe(false);
    await page.mouse.move(45, 400, { steps: 2 });
    await page.mouse.move(3, 400, { steps: 3 });
    await expect.poll(() => isOpen(page)).toBe(true);
    await page.close();
  });

  it("opens the float on a right wheel swipe over the agent content", async () => {
    const page = await openPage(1400, 860);
    const content = (await page.locator(".tovu-agent-content").boundingBox())!;
    await page.mouse.move(content.x + content.width / 2, content.y + content.height / 2);
    for (let i = 0; i < 6; i += 1) await page.mouse.wheel(-40, 0);
    await expect.poll(() => isOpen(page)).toBe(true);
    await page.close();
  });

  it("pins to a docked column and asks the agent pane for room, and the session search takes the shortcut", async () => {
    const page = await openPage(1400, 860);
    const asked = page.evaluate(
      () => new Promise((resolve) => window.addEventListener("zuvi:ensure-agent-pane-width", (event) => resolve((event as CustomEvent).detail), { once: true })),
    );
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("zuvi:focus-session-search")));
    await expect.poll(() => isOpen(page)).toBe(true);
    await expect.poll(() => page.evaluate(() => document.activeElement?.hasAttribute("data-session-search"))).toBe(true);
    await page.getByRole("button", { name: "钉住侧栏为常驻列" }).click();
    await expect.poll(() => slotState(page)).toEqual({ docked: true, float: false, drawer: false, open: true });
    expect(await page.evaluate(() => localStorage.getItem("zuvi:agent-sidebar-docked"))).toBe("true");
    // Wide enough already: nothing asked of the agent pane.
    const none = await Promise.race([asked, page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve("none"))))]);
    expect(none).toBe("none");
    // Ctrl+B undocks; Ctrl+N opens a new session view at home.
    await page.mouse.move(900, 400);
    await page.keyboard.press("Control+b");
    await expect.poll(() => page.evaluate(() => localStorage.getItem("zuvi:agent-sidebar-docked"))).toBe("false");
    expect(await isOpen(page)).toBe(false);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("zuvi:open-session", { detail: "x" })));
    await page.waitForURL(/\/agent\/session\/x$/);
    await page.keyboard.press("Control+n");
    await page.waitForURL(/\/agent$/);
    await page.close();
  });

  it("keeps the view mode, opens messages in the friends pane, and marks the account row under settings", async () => {
    const page = await openPage(1400, 860, { pinned: true });
    const toggle = page.getByRole("button", { name: "最近" });
    expect(await toggle.getAttribute("aria-pressed")).toBe("false");
    await toggle.click();
    expect(await toggle.getAttribute("aria-pressed")).toBe("true");
    await page.locator('[data-row-kind="session"][data-row-key^="recent-session|"]').first().waitFor();
    expect(await page.evaluate(() => localStorage.getItem("zuvi.nav.historyViewMode"))).toBe("recent");
    // The toggle steps aside while a search runs.
    await page.getByPlaceholder("搜索会话标题").fill("邮件");
    await toggle.waitFor({ state: "detached" });

    // Signed in, messages open the friends pane.
    const opened = page.evaluate(
      () => new Promise((resolve) => window.addEventListener("zuvi:openBuiltinPane", (event) => resolve((event as CustomEvent).detail), { once: true })),
    );
    await page.getByRole("button", { name: "好友消息" }).click();
    expect(await opened).toEqual({ action: "friends" });

    await page.getByRole("button", { name: "账号菜单" }).click();
    await page.locator('[data-account-entry="settings"]').click();
    await page.waitForURL(/\/agent\/settings$/);
    await page.locator(".tovu-account-row[data-active]").waitFor();
    await page.reload();
    await page.locator("[data-sessions-list][data-loaded]").waitFor();
    expect(await page.getByRole("button", { name: "最近" }).getAttribute("aria-pressed")).toBe("true");
    await page.close();
  });

  it.each(["dark", "light"])("draws the docked, floating and drawer sidebar in the %s theme", async (theme) => {
    const page = await openPage(1400, 860, { theme, pinned: true });
    await expect.poll(() => slotState(page)).toEqual({ docked: true, float: false, drawer: false, open: true });
    for (const title of TITLES) await page.getByRole("link", { name: title }).waitFor();
    expect(await page.getByRole("button", { name: "新会话" }).isVisible()).toBe(true);
    expect(await page.getByPlaceholder("搜索会话标题").isVisible()).toBe(true);
    await saveScreenshot(page, `sidebar-docked-${theme}`);

    await page.getByRole("button", { name: "回到悬浮侧栏" }).click();
    await expect.poll(() => slotState(page)).toEqual({ docked: false, float: true, drawer: false, open: false });
    await page.locator('.tovu-agent-topbar [aria-controls="zuvi-agent-sidebar"]').click();
    await expect.poll(() => isOpen(page)).toBe(true);
    await settled(page);
    await saveScreenshot(page, `sidebar-float-${theme}`);

    await page.keyboard.press("Escape");
    await page.setViewportSize({ width: 900, height: 700 });
    await expect.poll(async () => (await slotState(page)).drawer).toBe(true);
    await page.locator('.tovu-agent-topbar [aria-controls="zuvi-agent-sidebar"]').click();
    await expect.poll(() => isOpen(page)).toBe(true);
    await settled(page);
    await saveScreenshot(page, `sidebar-drawer-${theme}-plain`);
    await page.close();
  });
});
