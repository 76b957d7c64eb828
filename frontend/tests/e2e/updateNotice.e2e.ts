// The update notice and the notification click in the built app, inside the fake shell: status
// events drive the card, its buttons call the shell, and a notification click opens its session.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

type FakeShell = {
  __ZUVI_FAKE_SHELL__: { emit(name: string, payload: unknown): number; calls: Array<{ kind: string; cmd?: string; name?: string; args?: unknown }> };
};

const UPDATE = { version: "2.0.0", currentVersion: "1.0.0", body: "- 更快的启动", date: "2025-01-02T03:04:05Z" };

describe("update notice in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });

  async function shellPage(theme = "dark"): Promise<Page> {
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
      desktop_check_update: { status: "available", currentVersion: "1.0.0", update: UPDATE, message: null },
      desktop_download_update: null,
      desktop_install_update: null,
      desktop_cancel_update: null,
    });
    await page.goto(`${bed.server.url}/agent`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    await expect.poll(() => listeners(page, "zuvi://desktop-update")).toBe(1);
    return page;
  }

  const listeners = (page: Page, name: string) =>
    page.evaluate((n) => (window as unknown as FakeShell).__ZUVI_FAKE_SHELL__.calls.filter((c) => c.kind === "listen" && c.name === n).length, name);
  const invoked = (page: Page, cmd: string) =>
    page.evaluate((c) => (window as unknown as FakeShell).__ZUVI_FAKE_SHELL__.calls.filter((call) => call.kind === "invoke" && call.cmd === c).length, cmd);
  const emit = (page: Page, name: string, payload: Record<string, unknown>) =>
    page.evaluate(([n, p]) => (window as unknown as FakeShell).__ZUVI_FAKE_SHELL__.emit(n as string, p), [name, payload] as const);
  const status = (page: Page, record: Record<string, unknown>) =>
    emit(page, "zuvi://desktop-update", { version: null, downloaded: null, total: null, message: null, pending: false, ...record });
  const notice = (page: Page) => page.locator(".zuvi-update-notice");

  it("shows download progress, a kept download's failure and its retry", async () => {
    for (const theme of ["dark", "light"]) {
      const page = await shellPage(theme);
      await status(page, { status: "downloading", version: "2.0.0", downloaded: 512, total: 1024 });
      await notice(page).getByText("已下载 50%").waitFor();
      expect(await notice(page).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("50");
      expect(await notice(page).getAttribute("class")).toContain("zuvi-update-notice--info");
      await saveScreenshot(page, `update-notice-downloading-${theme}`);
      await page.close();
    }

    const page = await shellPage();
    await status(page, { status: "downloading", downloaded: 3_250_000, total: null });
    await notice(page).getByText("已下载 3.1 MB").waitFor();
    await status(page, { status: "error", version: "2.0.0", message: "swap failed: EACCES", pending: true });
    await notice(page).getByText("安装失败，已保留更新包").waitFor();
    await notice(page).getByRole("button", { name: "重试安装" }).click();
    await notice(page).getByText("正在准备已验签更新包...").waitFor();
    expect(await invoked(page, "desktop_install_update")).toBe(1);
    await page.close();
  });

  it("keeps an automatic check's find off the screen, and a retried download shows on the card", async () => {
    const page = await shellPage();
    await expect.poll(() => invoked(page, "desktop_check_update")).toBe(1);
    expect(await notice(page).count()).toBe(0);

    await status(page, { status: "error", version: "2.0.0", message: "connection reset", pending: false });
    await notice(page).getByText("更新失败").waitFor();
    await notice(page).getByRole("button", { name: "重试下载" }).click();
    await expect.poll(() => invoked(page, "desktop_download_update")).toBe(1);
    await status(page, { status: "downloading", version: "2.0.0", downloaded: 256, total: 1024 });
    await notice(page).getByText("已下载 25%").waitFor();
    await status(page, { status: "readyToInstall", version: "2.0.0", pending: true });
    await notice(page).getByText("更新已下载").waitFor();
    await page.close();
  });

  it("opens the session of a clicked notification", async () => {
    const page = await shellPage();
    await expect.poll(() => listeners(page, "notification-click")).toBe(1);
    await emit(page, "notification-click", { sessionId: "s1" });
    await page.waitForURL(/\/agent\/session\/s1$/);
    await page.close();
  });
});
