import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The providers section's OAuth sign-in dialog in the built app against the fake engine's scripted
// sign-in: the wait for the sign-in runtime, a verification address that is not http(s) (shown,
// never handed to the system opener), the manual code, completion, cancel and Escape.
describe("provider sign-in dialog in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("engine", "composer", {
      providers: [
        { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
        { id: "openai-codex", name: "Codex", kind: "builtin", connected: false, auth: { oauthSupported: true, apiKeySupported: true } },
      ],
      models: [],
    });
  });

  async function openProviders(theme: string): Promise<Page> {
    const page = await bed.newPage();
    await page.setViewportSize({ width: 1180, height: 860 });
    await announceServices(page, bed.serviceUrls());
    await presetFakeShell(page, { ...bed.serviceShellAnswers(), desktop_open_url: null, get_pending_auth_deep_link: null, get_pending_deep_link: null });
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), theme);
    await page.goto(`${bed.server.url}/agent/settings/providers`);
    await page.locator('[data-provider="openai-codex"] > button').click();
    await page.locator('[data-oauth-add="openai-codex"]').click();
    return page;
  }
  const dialog = (page: Page) => page.locator("[data-oauth-dialog]");
  const phase = (page: Page) => dialog(page).getAttribute("data-oauth-phase");
  const openedUrls = (page: Page) =>
    page.evaluate(() =>
      (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: Array<{ cmd?: string; args?: { url?: string } }> } }).__ZUVI_FAKE_SHELL__.calls
        .filter((c) => c.cmd === "desktop_open_url")
        .map((c) => c.args?.url),
    );
  const engineCalls = async (path: string) => (await bed.fakes.requests("engine")).filter((r) => r.method !== "OPTIONS" && r.path === path);
  // The dialog zooms in; a shot is taken once that has finished.
  const shot = async (page: Page, name: string) => {
    await page.waitForFunction(() =>
      document.getAnimations().every((a) => (a as CSSAnimation).animationName !== "tovu-dialog-zoom" || a.playState !== "running"),
    );
    await saveScreenshot(page, name);
  };
  const setScript = (body: Record<string, unknown>) => bed.fakes.control("engine", "providers", body);

  it("waits for the sign-in runtime, then shows a non-web address as text only and cancels once", async () => {
    await setScript({ dep: { status: "pending", percent: 40 } });
    const page = await openProviders("dark");
    await expect.poll(() => phase(page)).toBe("depWaiting");
    expect(await dialog(page).locator("[data-oauth-message]").textContent()).toContain("40%");
    expect(await dialog(page).locator("[data-oauth-progress]").evaluate((bar) => (bar as HTMLElement).style.width)).toBe("40%");
    expect(await page.getByRole("dialog").getAttribute("aria-label")).toBe("Codex · 账号授权");
    await shot(page, "settings-oauth-dependency-dark");

    await setScript({
      dep: { status: "ready" },
      oauth: [{ state: "waiting", verificationUrl: "ftp://auth.example.com/device", userCode: "ZUVI-9876" }],
    });
    await dialog(page).locator("[data-oauth-retry]").click();
    await expect.poll(() => phase(page)).toBe("waiting");
    const address = dialog(page).locator('[data-oauth-url="text"]');
    expect(await address.textContent()).toBe("ftp://auth.example.com/device");
    expect(await dialog(page).locator('[data-oauth-url="link"], [data-oauth-open]').count()).toBe(0);
    await address.click();
    expect(await dialog(page).locator("[data-oauth-user-code]").textContent()).toContain("ZUVI-9876");
    // The status is polled while waiting: let one poll arrive, then cancel.
    await expect.poll(async () => (await engineCalls("/agent/providers/openai-codex/oauth/status")).length, { timeout: 10_000 }).toBeGreaterThan(0);
    await dialog(page).locator("[data-oauth-cancel]").click();
    await dialog(page).waitFor({ state: "detached" });
    await expect.poll(async () => (await engineCalls("/agent/providers/openai-codex/oauth/cancel")).length).toBe(1);
    expect(await openedUrls(page)).toEqual([]);
    await page.close();
  });

  it.each(["dark", "light"])("opens an https address, sends a manual code and completes in the %s theme", async (theme) => {
    const waiting = { state: "waiting", verificationUrl: "https://auth.example.com/device?flow=manual", needsManualCode: true, instructions: "登录后复制页面上的授权码" };
    await setScript({ oauth: [waiting, waiting, { state: "completed" }] });
    const page = await openProviders(theme);
    await expect.poll(() => phase(page)).toBe("waiting");
    expect(await dialog(page).locator("[data-oauth-instructions]").textContent()).toBe("登录后复制页面上的授权码");
    await shot(page, `settings-oauth-manual-${theme}`);
    await dialog(page).locator("[data-oauth-open]").click();
    await expect.poll(() => openedUrls(page)).toEqual(["https://auth.example.com/device?flow=manual"]);
    await dialog(page).getByLabel("授权码").fill("  code-42 ");
    await dialog(page).locator("[data-oauth-submit]").click();
    await expect.poll(async () => (await engineCalls("/agent/providers/openai-codex/oauth/code")).map((r) => r.body)).toEqual([{ code: "code-42" }]);
    const listsBefore = (await engineCalls("/agent/providers")).length;
    // Two polls later the fake engine answers "completed": the dialog closes and the list reloads.
    await dialog(page).waitFor({ state: "detached", timeout: 15_000 });
    await page.getByText("授权完成").waitFor();
    await expect.poll(async () => (await engineCalls("/agent/providers")).length).toBeGreaterThan(listsBefore);
    await page.close();
  });

  it("offers the dependencies section when the runtime failed, and Escape closes the dialog", async () => {
    await setScript({ dep: { status: "failed" } });
    const page = await openProviders("light");
    await expect.poll(() => phase(page)).toBe("depFailed");
    await shot(page, "settings-oauth-dependency-failed-light");
    await dialog(page).locator("[data-oauth-go-deps]").click();
    await page.waitForURL(/\/agent\/settings\/deps$/);
    expect(await dialog(page).count()).toBe(0);

    await setScript({ dep: { status: "ready" } });
    await page.locator('[data-settings-nav="providers"]').click();
    await page.locator('[data-provider="openai-codex"] > button').click();
    await page.locator('[data-oauth-add="openai-codex"]').click();
    await expect.poll(() => phase(page)).toBe("waiting");
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    expect(await engineCalls("/agent/providers/openai-codex/oauth/cancel")).toHaveLength(0);
    await page.close();
  });
});
