// The marketplace's app-update notice in the built app, on the page's clock: the first check
// after 2.2 s, a skipped version staying hidden across a reload, the several-apps notice opening
// the apps page, turning the notices off, hiding after 10 s, and the stack with the desktop
// update card.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

type FakeShell = { __ZUVI_FAKE_SHELL__: { emit(name: string, payload: unknown): number } };

const ONE_UPDATE = [
  { id: "demo.app", name: "演示应用", version: "1.4.0", stage: "release" },
  { id: "notes", name: "笔记", version: "0.3.0", stage: "release" },
];
const TWO_UPDATES = [
  { id: "demo.app", name: "演示应用", version: "1.4.0", stage: "release" },
  { id: "notes", name: "笔记", version: "0.4.0", stage: "release" },
];

describe("marketplace app-update notice in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  const market = (items: unknown[]) => bed.fakes.control("daemon", "market", { items });
  const notice = (page: Page) => page.locator(".zuvi-app-update-notice .zuvi-update-notice");

  async function openApp(theme = "dark"): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1200, height: 760 });
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    await presetFakeShell(page, {
      ...bed.serviceShellAnswers(),
      get_pending_auth_deep_link: null,
      get_pending_deep_link: null,
      "plugin:window|is_fullscreen": false,
      "plugin:window|is_maximized": false,
      desktop_update_status: { status: "idle", version: null, downloaded: null, total: null, message: null, pending: false },
      desktop_check_update: { status: "upToDate", currentVersion: "1.0.0", update: null, message: null },
    });
    await page.clock.install();
    await page.goto(`${bed.server.url}/agent`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    // The browser's storage outlives a page: start each page with no skipped version and notices on.
    await page.evaluate(() => {
      localStorage.removeItem("zuvi:marketplace-app-updates:dismissed-popup-versions");
      localStorage.removeItem("zuvi:marketplace-app-updates:suppress-notifications");
    });
    return page;
  }

  /** Moves the page's clock to the first check and waits for the page to have read its answer. */
  async function firstCheck(page: Page): Promise<void> {
    const answered = page.waitForResponse((response) => response.url().includes("/ext/market/search"));
    await page.clock.runFor(2_200);
    await (await answered).finished();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  it("offers one app's update at the bottom right, hides after 10 s, and keeps a skipped version hidden", async () => {
    await market(ONE_UPDATE);
    for (const theme of ["dark", "light"]) {
      const page = await openApp(theme);
      await page.clock.runFor(2_200);
      await notice(page).getByText("演示应用 有新版本").waitFor();
      await notice(page).getByText("新版 1.4.0 已发布，当前使用的是 1.0.0。").waitFor();
      const box = (await notice(page).boundingBox())!;
      expect(1200 - (box.x + box.width)).toBeCloseTo(20, 0);
      expect(760 - (box.y + box.height)).toBeCloseTo(20, 0);
      const buttons = await notice(page).getByRole("button").allTextContents();
      expect(buttons).toEqual(["稍后", "忽略此版本", "不再提醒", "立即更新"]);
      expect(await page.locator(".zuvi-app-update-notice").getAttribute("role")).toBe("status");
      await saveScreenshot(page, `app-update-notice-one-${theme}`);
      await page.clock.runFor(10_000);
      await notice(page).waitFor({ state: "detached" });
      await page.close();
    }

    const page = await openApp();
    await page.clock.runFor(2_200);
    await notice(page).getByRole("button", { name: "忽略此版本" }).click();
    await notice(page).waitFor({ state: "detached" });
    await page.reload();
    await page.locator(WORKSPACE_FRAME).waitFor();
    await firstCheck(page);
    await page.clock.runFor(100);
    expect(await notice(page).count()).toBe(0);

    await market([{ ...ONE_UPDATE[0], version: "1.5.0" }, ONE_UPDATE[1]]);
    await page.reload();
    await page.locator(WORKSPACE_FRAME).waitFor();
    await page.clock.runFor(2_200);
    await notice(page).getByText("新版 1.5.0 已发布，当前使用的是 1.0.0。").waitFor();
    await page.close();
  });

  it("opens the mine tab of the apps page from the several-apps notice and installs nothing", async () => {
    await market(TWO_UPDATES);
    for (const theme of ["dark", "light"]) {
      const page = await openApp(theme);
      await page.clock.runFor(2_200);
      await notice(page).getByText("有应用可以更新了").waitFor();
      await notice(page).getByText("演示应用、笔记等 2 个应用发布了新版本。").waitFor();
      await notice(page).getByText("演示应用：新版 1.4.0；笔记：新版 0.4.0").waitFor();
      await saveScreenshot(page, `app-update-notice-several-${theme}`);
      if (theme === "light") {
        await notice(page).getByRole("button", { name: "查看更新" }).click();
        await page.waitForURL(/\/apps\/mine$/);
        const requests = await bed.fakes.requests("daemon");
        expect(requests.filter((r) => r.url.startsWith("/ext/market/download") || r.url === "/ext/market/install")).toEqual([]);
      }
      await page.close();
    }
  });

  it("turns the notices off for good: the suppress key and the engine setting", async () => {
    await market(ONE_UPDATE);
    const page = await openApp();
    await page.clock.runFor(2_200);
    await notice(page).getByRole("button", { name: "不再提醒" }).click();
    await notice(page).waitFor({ state: "detached" });
    expect(await page.evaluate(() => localStorage.getItem("zuvi:marketplace-app-updates:suppress-notifications"))).toBe("true");
    const settings = async () => (await (await fetch(`${bed.serviceUrls().engineUrl}/agent/settings`)).json()) as { display?: Record<string, unknown> };
    await expect.poll(async () => (await settings()).display?.showAppUpdateNotifications).toBe(false);
    await page.close();
  });

  it("stacks above the desktop update card without covering it", async () => {
    await market(ONE_UPDATE);
    const page = await openApp();
    await page.clock.runFor(2_200);
    await notice(page).waitFor();
    await page.evaluate(() =>
      (window as unknown as FakeShell).__ZUVI_FAKE_SHELL__.emit("zuvi://desktop-update", {
        status: "downloading",
        version: "2.0.0",
        downloaded: 512,
        total: 1024,
        message: null,
        pending: false,
      }),
    );
    const desktop = page.locator('[data-testid="update-notice"] .zuvi-update-notice');
    await desktop.getByText("已下载 50%").waitFor();
    const mine = (await notice(page).boundingBox())!;
    const theirs = (await desktop.boundingBox())!;
    expect(mine.y + mine.height).toBeLessThanOrEqual(theirs.y - 8);
    expect(760 - (theirs.y + theirs.height)).toBeCloseTo(20, 0);
    await saveScreenshot(page, "app-update-notice-stacked-dark");
    await page.close();
  });
});
