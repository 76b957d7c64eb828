import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { saveScreenshot } from "./support/browser";
import { useProvidersSectionBed } from "./support/providersSection";

// The providers section's OAuth sign-in dialog in the built app against the fake engine's scripted
// sign-in: the wait for the sign-in runtime, a verification address that is not http(s) (shown,
// never handed to the system opener), the manual code, completion, cancel and Escape.
describe("provider sign-in dialog in Chromium", () => {
  const { bed, openSection } = useProvidersSectionBed(async (bed) => {
    await bed.fakes.control("engine", "composer", {
      providers: [
        { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
        { id: "openai-codex", name: "Codex", kind: "builtin", connected: false, auth: { oauthSupported: true, apiKeySupported: true } },
      ],
      models: [],
    });
  });

  // The sign-in starts from the accounts tab of the provider's credential pool.
  async function startSignIn(page: Page): Promise<void> {
    await page.locator('[data-provider="openai-codex"] > button').click();
    await page.locator('[data-pool-tab="oauth"]').click();
    await page.locator('[data-oauth-add="openai-codex"]').click();
  }
  async function openProviders(theme: string): Promise<Page> {
    const page = await openSection(theme);
    await startSignIn(page);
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
    const accountLoadsBefore = (await engineCalls("/agent/providers/openai-codex/accounts")).length;
    // Two polls later the fake engine answers "completed": the dialog closes and the list reloads.
    await dialog(page).waitFor({ state: "detached", timeout: 15_000 });
    await page.getByText("授权完成").waitFor();
    await expect.poll(async () => (await engineCalls("/agent/providers")).length).toBeGreaterThan(listsBefore);
    // The new account shows in the open credential pool.
    await expect.poll(async () => (await engineCalls("/agent/providers/openai-codex/accounts")).length).toBeGreaterThan(accountLoadsBefore);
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
    await startSignIn(page);
    await expect.poll(() => phase(page)).toBe("waiting");
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    expect(await engineCalls("/agent/providers/openai-codex/oauth/cancel")).toHaveLength(0);
    await page.close();
  });
  // The credential pool of a provider connected by OAuth: three accounts (current, standby,
  // disabled), one API key that does not serve, and a rotation history of which two records are
  // newer than the time the user last looked.
  const HOUR = 3_600_000;
  const NOW = Date.UTC(2026, 11, 16, 12, 0);
  const POOL_ACCOUNTS = [
    {
      id: "a1",
      nickname: "主号",
      isCurrent: true,
      disabledCause: null,
      expiresAt: NOW + 20 * HOUR,
      usage: [
        { label: "5 小时", used: 30, limit: 100, usedFraction: 0.3, status: "ok", resetAt: NOW + 3 * HOUR },
        { label: "每周", used: 850, limit: 1000, usedFraction: 0.85, status: "warning", resetAt: NOW + 72 * HOUR },
      ],
    },
    { id: "a2", identityKey: "backup@example.com", isCurrent: false, disabledCause: null, usage: [{ label: "5 小时", used: null, limit: null }] },
    { id: "a3", nickname: "旧号", isCurrent: false, disabledCause: "quota", reason: "额度已用尽，等待重置", usage: [{ label: "每周", used: 1000, limit: 1000, usedFraction: 1, status: "exhausted", resetAt: NOW + 30 * HOUR }] },
  ];
  const POOL_HISTORY = [
    { ts: NOW - 4 * HOUR, outcome: "no_pool" },
    { ts: NOW - 3 * HOUR, outcome: "rotated", from: "主号", to: "backup@example.com", tried: 1, total: 2 },
    { ts: NOW - 2 * HOUR, outcome: "exhausted", from: "主号", tried: 2, total: 2 },
    { ts: NOW - 1 * HOUR, outcome: "failed", code: "auth.expired", tried: 1, total: 2 },
  ];
  async function openPool(theme: string): Promise<Page> {
    await bed.fakes.control("engine", "composer", {
      providers: [
        { id: "vuzadi", name: "Zuvi AI", kind: "vuzadi", connected: true },
        { id: "openai-codex", name: "Codex", kind: "builtin", connected: true, authType: "oauth", auth: { oauthSupported: true, apiKeySupported: true } },
      ],
      models: [],
    });
    await bed.fakes.control("engine", "provider-accounts", { accounts: { "openai-codex": POOL_ACCOUNTS }, history: { "openai-codex": POOL_HISTORY } });
    await bed.fakes.control("engine", "providers", {
      apiKeys: { "openai-codex": { current: null, keys: [{ id: "k1", label: "备用 Key", preview: "sk-…9f", isCurrent: false, addedAt: NOW - 48 * HOUR }] } },
    });
    return openSection(theme, { storage: { zuvi_rotation_history_seen: JSON.stringify({ "openai-codex": NOW - 2.5 * HOUR }) } });
  }
  const pool = (page: Page) => page.locator('[data-credential-pool="openai-codex"]');
  const account = (page: Page, id: string) => pool(page).locator(`[data-pool-account="${id}"]`);
  const sentTo = async (method: string, path: string) => (await bed.fakes.requests("engine")).filter((r) => r.method === method && r.path === path);

  it.each(["dark", "light"])("shows the pool of an OAuth provider: summary, accounts, usage and the rotation history (%s)", async (theme) => {
    const page = await openPool(theme);
    const toggle = page.locator('[data-provider="openai-codex"] > button');
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    await toggle.click();
    expect(await toggle.getAttribute("aria-expanded")).toBe("true");
    await account(page, "a3").waitFor();
    expect(await pool(page).locator('[data-pool-tab="oauth"]').getAttribute("aria-selected")).toBe("true");
    await expect.poll(() => pool(page).locator("[data-pool-count]").allTextContents()).toEqual(["3 个账号", "1 个 API Key"]);
    expect(await pool(page).locator("[data-pool-serving]").textContent()).toBe("当前生效：主号");
    expect(await pool(page).locator("[data-accounts-counts]").textContent()).toBe("可用 2 · 停用 1");

    expect(await account(page, "a1").textContent()).toMatch(/主号当前令牌至 \d\d-\d\d \d\d:\d\d/);
    expect(await account(page, "a1").locator("[data-account-switch]").count()).toBe(0);
    expect(await account(page, "a2").textContent()).toContain("backup@example.com备用");
    expect(await account(page, "a2").locator("[data-usage-amount]").textContent()).toBe("? / ?");
    expect(await account(page, "a3").locator("[data-account-reason]").textContent()).toBe("额度已用尽，等待重置");
    expect(await account(page, "a3").locator("[data-account-enable]").textContent()).toBe("启用");
    const bars = await pool(page).locator("[data-usage-window]").evaluateAll((rows) =>
      rows.map((row) => [row.getAttribute("data-usage-tone"), (row.querySelector("[data-usage-bar]") as HTMLElement).style.width, row.textContent?.includes("重置 ")]),
    );
    expect(bars).toEqual([
      ["success", "30%", true],
      ["warning", "85%", true],
      ["success", "0%", false],
      ["danger", "100%", true],
    ]);

    // Two records are newer than the last look; opening the history marks them seen.
    const history = pool(page).locator('[data-rotation-history="openai-codex"]');
    await expect.poll(() => history.locator("[data-rotation-unseen]").textContent()).toBe("2");
    await history.locator("[data-rotation-toggle]").click();
    expect(await history.locator("[data-rotation-record]").evaluateAll((rows) => rows.map((row) => row.getAttribute("data-rotation-record")))).toEqual([
      "danger",
      "warning",
      "success",
      "muted",
    ]);
    expect(await history.locator("[data-rotation-record]").first().textContent()).toMatch(/^\d\d-\d\d \d\d:\d\d自动切换失败（auth.expired） · 第 1\/2 棒$/);
    await history.locator("[data-rotation-unseen]").waitFor({ state: "detached" });
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem("zuvi_rotation_history_seen") ?? "{}"))).toEqual({ "openai-codex": NOW - HOUR });
    await pool(page).scrollIntoViewIfNeeded();
    await saveScreenshot(page, `settings-credential-pool-${theme}`);
    await page.close();
  });

  it("switches and signs out on a second click, enables a disabled account, and refreshes when superseded", async () => {
    const page = await openPool("dark");
    await page.locator('[data-provider="openai-codex"] > button').click();
    await account(page, "a2").waitFor();

    const switchA2 = account(page, "a2").locator("[data-account-switch]");
    await switchA2.click();
    expect(await switchA2.textContent()).toBe("确认切换?");
    expect(await sentTo("POST", "/agent/providers/openai-codex/accounts/a2/activate")).toHaveLength(0);
    await switchA2.click();
    await page.getByText("已切换账号").waitFor();
    expect(await sentTo("POST", "/agent/providers/openai-codex/accounts/a2/activate")).toHaveLength(1);
    await expect.poll(() => pool(page).locator("[data-pool-serving]").textContent()).toBe("当前生效：backup@example.com");
    expect(await account(page, "a1").textContent()).toContain("主号备用");

    await account(page, "a3").locator("[data-account-enable]").click();
    await page.getByText("已启用账号").waitFor();
    await account(page, "a3").locator("[data-account-switch]").waitFor();

    // Arming another action disarms the first; the engine answers the armed one 409 superseded.
    const signOutA1 = account(page, "a1").locator("[data-account-signout]");
    const signOutA3 = account(page, "a3").locator("[data-account-signout]");
    await signOutA1.click();
    expect(await signOutA1.textContent()).toBe("确认登出?");
    await signOutA3.click();
    expect(await signOutA1.textContent()).toBe("登出");
    expect(await signOutA3.textContent()).toBe("确认登出?");
    await bed.fakes.control("engine", "provider-accounts", { supersedeNext: true });
    const accountLoads = (await sentTo("GET", "/agent/providers/openai-codex/accounts")).length;
    const listLoads = (await sentTo("GET", "/agent/providers")).length;
    await signOutA3.click();
    await page.getByText("credential superseded").waitFor();
    await expect.poll(async () => (await sentTo("GET", "/agent/providers/openai-codex/accounts")).length).toBeGreaterThan(accountLoads);
    await expect.poll(async () => (await sentTo("GET", "/agent/providers")).length).toBeGreaterThan(listLoads);
    expect(await account(page, "a3").count()).toBe(1);

    await signOutA3.click();
    await signOutA3.click();
    await page.getByText("已登出账号").waitFor();
    await account(page, "a3").waitFor({ state: "detached" });
    expect(await sentTo("POST", "/agent/providers/openai-codex/accounts/a3/disconnect")).toHaveLength(2);

    // A key made current serves before any account: the summary names it and the accounts say so.
    await pool(page).locator('[data-pool-tab="keys"]').click();
    await pool(page).locator('[data-api-key="k1"] [data-key-activate]').click();
    await expect.poll(() => pool(page).locator("[data-pool-serving]").textContent()).toBe("当前生效：sk-…9f");
    await pool(page).locator('[data-pool-tab="oauth"]').click();
    await pool(page).locator("[data-key-serving-note]").waitFor();
    await page.close();
  });
});
