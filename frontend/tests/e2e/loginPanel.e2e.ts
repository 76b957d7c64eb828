// The login panel in a real browser against the fake daemon: the sign-in through the system
// browser inside the (fake) shell, with rate limiting, and the popup sign-in outside the shell.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { accessTokenSubject } from "../support/fakeServices";
import { presetFakeShell, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });

type Shell = { calls: Array<{ kind: string; cmd?: string; args?: Record<string, unknown> }>; emit(name: string, payload: unknown): number };
type Win = Window & { __authenticated?: boolean; __ZUVI_FAKE_SHELL__: Shell };

async function openPanel(inShell: boolean, props: Record<string, unknown> = {}): Promise<Page> {
  const page = await bed.newPage();
  const daemonUrl = bed.fakes.addresses.daemon!.url;
  if (inShell) await presetFakeShell(page, bed.signInShellAnswers());
  await bed.openHarness(page);
  await page.evaluate(
    async ({ inShell, daemonUrl, props }) => {
      const { bridge, auth } = window.__harness;
      if (inShell) await bridge.initializeDesktopRuntime();
      else bridge.mergeDesktopRuntimeInfo({ daemonUrl });
      auth.renderLoginPanel({ ...props, onAuthenticated: () => ((window as unknown as Win).__authenticated = true) });
    },
    { inShell, daemonUrl, props },
  );
  return page;
}

async function expectNoTokenInStorage(page: Page, secrets: string[]): Promise<void> {
  const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  for (const secret of secrets) expect(stored).not.toContain(secret);
}

describe("login panel", () => {
  it("signs in through the system browser, waits out two 429s and wakes on the shell's callback", async () => {
    await bed.fakes.control("daemon", "script", {
      method: "GET",
      path: "/auth/status",
      status: 429,
      headers: { "Retry-After": "1" },
      body: { error: "rate_limited", message: "slow down" },
      times: 2,
    });
    const page = await openPanel(true);
    const button = page.locator(".zuvi-login-btn").first();
    expect(await button.textContent()).toBe("登 录");
    await button.click();
    await page.waitForFunction(() => document.querySelector(".zuvi-login-btn")?.textContent === "服务器繁忙，正在等待重试…");
    expect(await button.isDisabled()).toBe(true);

    const log = await bed.fakes.requests("daemon");
    const login = log.find((r) => r.method === "POST" && r.path === "/auth/login");
    expect(login?.body).toMatchObject({ source: "desktop" });
    const state = log.find((r) => r.path === "/auth/status")?.query.state;
    expect(state).toMatch(/^state-/);

    // The account service finishes the sign-in; the shell relays the callback, which ends the
    // current (4 s) pause at once.
    await bed.fakes.control("daemon", "login", { state, sessionToken: "sess-e2e" });
    const started = Date.now();
    await page.evaluate((s) => (window as unknown as Win).__ZUVI_FAKE_SHELL__.emit("zuvi://desktop-auth-callback", { url: "zuvi://auth", state: s }), state);
    await page.waitForFunction(() => (window as unknown as Win).__authenticated === true);
    expect(Date.now() - started).toBeLessThan(3_000);

    const calls = await page.evaluate(() => (window as unknown as Win).__ZUVI_FAKE_SHELL__.calls.filter((c) => c.kind === "invoke").map((c) => c.cmd));
    expect(calls).toContain("desktop_open_url");
    expect(calls.at(-1)).toBe("desktop_focus_main_window");
    const opened = await page.evaluate(() => (window as unknown as Win).__ZUVI_FAKE_SHELL__.calls.find((c) => c.cmd === "desktop_open_url")?.args);
    expect(String(opened?.url)).toContain(state!);
    const accessToken = await page.evaluate(() => window.__harness.auth.sessionTokens.get());
    expect(accessTokenSubject(accessToken)).toBe("10001");
    const backup = (await bed.fakes.requests("daemon")).find((r) => r.method === "PUT" && r.path === "/auth/desktop-session");
    expect(backup?.body).toEqual({ sessionToken: "sess-e2e" });
    await expectNoTokenInStorage(page, ["sess-e2e", String(accessToken)]);
    await page.close();
  });

  it("shows the fatal boxes with the permission advice and restarts the local services", async () => {
    const page = await openPanel(true, { daemonFatal: true, daemonFatalDetail: "spawn failed: EPERM", daemonNotice: "端口已切换" });
    await page.evaluate(() => {
      const answers = (window as unknown as { __ZUVI_FAKE_SHELL__: { answers: Record<string, unknown> } }).__ZUVI_FAKE_SHELL__.answers;
      answers.restart_daemon = null;
      answers.restart_engine = null;
    });
    expect(await page.locator(".zuvi-login-error-fatal .zuvi-login-error-title").textContent()).toBe("本机守护进程自愈失败");
    expect(await page.locator(".zuvi-login-permission-guide").textContent()).toMatch(/^检测到本机数据目录权限错误。/);
    expect(await page.locator(".zuvi-login-notice").textContent()).toBe("端口已切换");
    const restart = page.locator(".zuvi-login-btn-secondary");
    expect(await restart.textContent()).toBe("重启本地服务");
    await restart.click();
    // Not signed in at the daemon: the services are back and the user is asked to sign in.
    await page.waitForFunction(() => document.querySelector(".zuvi-login-btn-secondary")?.textContent === "重启本地服务");
    expect(await page.evaluate(() => (window as unknown as Win).__authenticated)).toBeUndefined();
    const calls = await page.evaluate(() => (window as unknown as Win).__ZUVI_FAKE_SHELL__.calls.filter((c) => c.kind === "invoke").map((c) => c.cmd));
    expect(calls).toEqual(expect.arrayContaining(["restart_daemon", "restart_engine"]));

    // Signed in at the daemon: restarting finishes the sign-in.
    await bed.fakes.control("daemon", "login", {});
    await restart.click();
    await page.waitForFunction(() => (window as unknown as Win).__authenticated === true);
    await page.close();
  });

  it("signs in through a popup outside the shell, and ends when the popup is closed early", async () => {
    await bed.fakes.control("daemon", "config", { localToken: "" });
    const page = await openPanel(false);
    // A sign-in address that is not a web page is never opened.
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/auth/login", times: 1, body: { url: "javascript:alert(1)", state: "s" } });
    const refusedPopup = page.waitForEvent("popup");
    await page.locator(".zuvi-login-btn").click();
    await page.waitForFunction(() => document.querySelector(".zuvi-login-error")?.textContent === "无法打开登录授权页");
    // Outside the shell there is nothing to restart.
    expect(await page.locator(".zuvi-login-btn-secondary").count()).toBe(0);
    const refused = await refusedPopup;
    if (!refused.isClosed()) await refused.waitForEvent("close", { timeout: 5_000 });

    const firstPopup = page.waitForEvent("popup");
    await page.locator(".zuvi-login-btn").click();
    const popup = await firstPopup;
    await page.waitForFunction(() => document.querySelector(".zuvi-login-btn")?.textContent === "正在登录...");
    await popup.close();
    await page.waitForFunction(() => document.querySelector(".zuvi-login-error")?.textContent === "登录窗口已关闭，请重新登录");

    const secondPopup = page.waitForEvent("popup");
    await page.locator(".zuvi-login-btn").click();
    const again = await secondPopup;
    const login = (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === "/auth/login").at(-1);
    expect(login?.body).toMatchObject({ source: "web" });
    await bed.fakes.control("daemon", "login", {});
    await page.waitForFunction(() => (window as unknown as Win).__authenticated === true);
    // The panel closed the popup (Playwright hears of it a moment later).
    if (!again.isClosed()) await again.waitForEvent("close", { timeout: 5_000 });
    await page.close();
  });
});
