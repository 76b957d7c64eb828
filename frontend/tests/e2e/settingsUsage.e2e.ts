import jsQR from "jsqr";
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed } from "./support/browser";

// The usage, pricing and mobile settings sections in the built app against the fake engine and
// cloud: what several windows share through local storage, what the cloud's refusals do, the
// drawn codes, and how the sections look in both themes.
const DAY = 24 * 3600_000;
const isoDay = (offset: number) => {
  const date = new Date(Date.now() - offset * DAY);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
};

const WEEK_STATS = {
  byModel: [
    { modelId: "zuvi-pro", provider: "vuzadi", input: 120_000, output: 30_000, tokens: 150_000, messages: 42, costUsd: 0, zadCostUsd: 0 },
    { modelId: "zuvi-lite", provider: "vuzadi", input: 400_000, output: 100_000, tokens: 500_000, messages: 18, costUsd: 0, zadCostUsd: 0 },
    { modelId: "gpt-x", provider: "openai", input: 50_000, output: 9_000, tokens: 59_000, messages: 7, costUsd: 0.84, zadCostUsd: 0.84, zadPricing: "priced" },
    { modelId: "local-llm", provider: "ollama", input: 20_000, output: 5_000, tokens: 25_000, messages: 3, costUsd: 0, zadCostUsd: 0 },
  ],
  byDayModel: [6, 5, 4, 3, 2, 1, 0].flatMap((offset, index) => [
    { date: isoDay(offset), provider: "vuzadi", tokens: 40_000 + index * 25_000 + (index % 2) * 30_000 },
    { date: isoDay(offset), provider: "openai", tokens: 5_000 + index * 1_000 },
  ]),
  totals: { tokens: 734_000, messages: 70 },
  cnyPerUsd: 7.2,
  generatedAt: Date.now(),
};

const STATEMENT_ROWS = [
  { statement_id: 9, occurred_at: new Date(Date.now() - 1 * 3600_000).toISOString(), meter_key: "ai_image", model: null, reason: "AI 生成 2 张（img-x）", amount_ucr: 800_000, metered_unit: "张", metered_quantity: 2, balance_after_credits: 180.5 },
  { statement_id: 8, occurred_at: new Date(Date.now() - 3 * 3600_000).toISOString(), meter_key: "ai_tokens", model: "zuvi-pro", reason: "AI 调用 zuvi-pro（对话）", amount_ucr: 3_200_000, metered_unit: "tokens", metered_quantity: 150_000, balance_after_credits: 181.3 },
  { statement_id: 7, occurred_at: new Date(Date.now() - 2 * DAY).toISOString(), meter_key: "recharge", amount_ucr: -100_000_000, balance_after_credits: 184.5 },
  { statement_id: 6, occurred_at: new Date(Date.now() - 3 * DAY).toISOString(), meter_key: "ai_audio", model: "voice-1", amount_ucr: 150_000, metered_unit: "字符", metered_quantity: 1200, balance_after_credits: 84.5 },
];

describe("usage, pricing and mobile settings in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("cloud", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("engine", "usage", { stats: { week: WEEK_STATS } });
    await bed.fakes.control("cloud", "statement", { rows: STATEMENT_ROWS });
  });

  // Every page of the browser shares local storage: a test starts without the caches and leases
  // earlier tests left, unless it opens a further window of its own.
  async function openSettings(path: string, options: { theme?: string; shell?: Record<string, unknown>; page?: Page; keepStorage?: boolean } = {}): Promise<Page> {
    const page = options.page ?? (await bed.newPage());
    if (!options.keepStorage) {
      await page.addInitScript(() => {
        if (sessionStorage.getItem("usage-cleared")) return;
        sessionStorage.setItem("usage-cleared", "1");
        for (const key of Object.keys(localStorage)) if (key.startsWith("zuvi.usage.")) localStorage.removeItem(key);
      });
    }
    await page.setViewportSize({ width: 1180, height: 1000 });
    await presetFakeShell(page, { ...bed.serviceShellAnswers({ environment: "Production" }), desktop_open_url: null,
      get_pending_auth_deep_link: null,
      get_pending_deep_link: null,
      "plugin:window|is_fullscreen": false,
      "plugin:window|is_maximized": false,
      ...options.shell,
    });
    await skipStartupSplash(page);
    await page.addInitScript((preference) => localStorage.setItem("zuvi.theme.preference", preference), options.theme ?? "dark");
    await page.goto(`${bed.server.url}/agent${path}`);
    await page.locator(".tovu-settings-frame").waitFor();
    return page;
  }
  const requests = async (service: "engine" | "cloud", path: string, query?: Record<string, string>) =>
    (await bed.fakes.requests(service)).filter((r) => r.method !== "OPTIONS" && r.path === path && (!query || Object.entries(query).every(([k, v]) => r.query[k] === v)));
  const shellCalls = (page: Page) => page.evaluate(() => (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: Array<{ cmd?: string; args?: unknown }> } }).__ZUVI_FAKE_SHELL__.calls.filter((c) => c.cmd));

  it("lets the second window show the first window's cached week instead of fetching again", async () => {
    const first = await openSettings("/settings/usage");
    await expect.poll(() => first.locator('[data-usage-total="tokens"]').textContent()).toContain("650,000");
    const second = await bed.browser.context.newPage();
    await openSettings("/settings/usage", { page: second, keepStorage: true });
    await expect.poll(() => second.locator('[data-usage-total="tokens"]').textContent()).toContain("650,000");
    expect(await requests("engine", "/agent/usage/stats", { range: "week" })).toHaveLength(1);
    // One usage sync for both windows, and the statement's first page only once within its minute.
    expect(await requests("engine", "/agent/usage/sync-now")).toHaveLength(1);
    expect(await requests("cloud", "/account/api/v1/billing/statement")).toHaveLength(1);
    // The refresh bypasses the leases.
    await second.locator("[data-usage-refresh]").click();
    await expect.poll(async () => (await requests("engine", "/agent/usage/stats", { range: "week" })).length).toBe(2);
    await first.close();
    await second.close();
  });

  it.each(["dark", "light"])("draws the usage section with its chart, ranking and details in the %s theme", async (theme) => {
    const page = await openSettings("/settings/usage", { theme });
    await page.locator("[data-usage-chart]").waitFor();
    await page.locator('[data-usage-dimension] [data-value="all"]').click();
    await page.locator('[data-usage-rank-model="img-x"]').waitFor();
    expect(await page.locator("[data-usage-chart]").getAttribute("data-axis-max")).toBe("250000");
    expect(await page.locator("[data-grid-line]").count()).toBe(4);
    expect(await page.locator('[data-usage-rank-model="zuvi-pro"]').textContent()).toContain("实扣");
    expect(await page.locator('[data-usage-rank-model="zuvi-lite"]').textContent()).toContain("估算");
    expect(await page.locator('[data-usage-non-token="img-x"]').textContent()).toBe("img-x1 次 · 2 张 · 0.8 积分");
    await page.locator("[data-usage-detail-open]").click();
    await page.locator("[data-usage-detail-row]").first().waitFor();
    await expect.poll(() => page.locator("[data-usage-sync]").textContent()).toContain("上次同步");
    await saveScreenshot(page, `settings-usage-${theme}`);
    await page.locator('[data-settings-nav="pricing"]').click();
    await page.locator('[data-pricing-model="zuvi-lite"]').waitFor();
    await saveScreenshot(page, `settings-pricing-${theme}`);
    await page.close();
  });

  it("forgets every user's billing pools and asks to sign in when the statement is refused", async () => {
    const page = await bed.newPage();
    await page.addInitScript(() => {
      if (sessionStorage.getItem("seeded")) return;
      sessionStorage.setItem("seeded", "1");
      for (const key of Object.keys(localStorage)) if (key.startsWith("zuvi.usage.")) localStorage.removeItem(key);
      const pool = { rows: [{ statement_id: 1, occurred_at: new Date().toISOString(), meter_key: "ai_tokens", amount_ucr: 1 }], tailCursor: "", hasMore: false, coveredUntil: null };
      localStorage.setItem("zuvi.usage.billing.10001", JSON.stringify(pool));
      localStorage.setItem("zuvi.usage.billing.20002", JSON.stringify(pool));
      localStorage.setItem("zuvi.usage.billing-uids", JSON.stringify(["10001", "20002"]));
      localStorage.setItem("zuvi.usage.billing-uid-last", JSON.stringify("10001"));
    });
    // The gateway asks once more with a fresh token after a 401: both answers refuse.
    await bed.fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/billing/statement", status: 401, body: { error: "unauthorized", message: "token expired" }, times: 2 });
    await openSettings("/settings/usage", { page, keepStorage: true });
    await expect.poll(() => page.locator("[data-usage-unauth]").textContent()).toBe("登录后可查看详细用量");
    const left = await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("zuvi.usage.billing")));
    expect(left).toEqual([]);
    await page.close();
  });

  it("shows one price list failing with a retry while the other shows", async () => {
    await bed.fakes.control("cloud", "script", { method: "GET", path: "/account/api/v1/public/model-pricing", status: 503, body: { error: "down" }, times: 1 });
    const page = await openSettings("/settings/pricing");
    await page.locator('[data-pricing-failed="models"]').waitFor();
    await page.locator('[data-pricing-service="app-create"]').waitFor();
    expect(await page.locator("[data-pricing-rate]").textContent()).toBe("1 美元 = 100 积分 · 1 积分 = 0.07 元");
    const priceRequests = await requests("cloud", "/account/api/v1/public/model-pricing");
    expect(priceRequests[0]!.headers.authorization).toBeUndefined();
    await page.locator('[data-pricing-failed="models"] button').click();
    await page.locator('[data-pricing-model="zuvi-lite"]').waitFor();
    expect(await page.locator('[data-pricing-model="zuvi-lite"] [data-pricing-price]').textContent()).toContain("$0.004");
    expect(await page.locator('[data-pricing-model="zuvi-lite"] [data-pricing-price]').textContent()).toContain("$0.00001");
    expect(await page.locator('[data-pricing-model="draft-model"] [data-pricing-price]').textContent()).toBe("暂未定价");
    await page.close();
  });

  async function decodeCanvas(page: Page, selector: string) {
    const image = await page.locator(selector).evaluate((canvas: HTMLCanvasElement) => {
      const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height);
      return { width: data.width, height: data.height, pixels: Array.from(data.data) };
    });
    return { width: image.width, text: jsQR(Uint8ClampedArray.from(image.pixels), image.width, image.height)?.data };
  }

  it.each(["dark", "light"])("draws a sign-in code the phone can read and the download code in the %s theme", async (theme) => {
    const page = await openSettings("/settings/mobile", { theme });
    await page.locator('[data-qr-login-state="new"] canvas').waitFor();
    expect(await decodeCanvas(page, "[data-qr-login-code]")).toEqual({ width: 200, text: "dadezad://qr-login?t=qr-1" });
    // The ticket names this computer as the account's device sessions know it.
    const created = await requests("cloud", "/account/api/v1/auth/qr/ticket");
    expect(created.map((r) => r.body)).toEqual([{ pcName: "办公室电脑" }]);
    await page.locator('[data-direct-ready="yes"], [data-direct-ready="no"]').waitFor();
    await saveScreenshot(page, `settings-mobile-${theme}`);

    await page.locator("[data-mobile-to-download]").click();
    const download = page.locator("[data-mobile-download-code]");
    await download.waitFor();
    expect(await download.getAttribute("data-mobile-download-code")).toMatch(/\/mobile\/install\?channel=stable$/);
    expect(await download.getAttribute("alt")).toBe("手机 App 安装页二维码");
    await download.evaluate(async (img: HTMLImageElement) => {
      const canvas = document.createElement("canvas");
      canvas.id = "download-copy";
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      canvas.getContext("2d")!.drawImage(img, 0, 0);
      document.body.append(canvas);
    });
    const decoded = await decodeCanvas(page, "#download-copy");
    expect(decoded.width).toBe(176);
    expect(decoded.text).toMatch(/\/mobile\/install\?channel=stable$/);
    await page.locator("#download-copy").evaluate((canvas) => canvas.remove());
    await saveScreenshot(page, `settings-mobile-download-${theme}`);
    await page.close();
  });

  it("follows the ticket from scanned to signed in", async () => {
    const page = await openSettings("/settings/mobile");
    await page.locator('[data-qr-login-state="new"]').waitFor();
    await bed.fakes.control("cloud", "qr-ticket", { status: "scanned", deviceName: "小米手机" });
    await expect.poll(() => page.locator("[data-qr-login-caption]").textContent()).toBe("已扫码，请在手机上确认 （小米手机）");
    await bed.fakes.control("cloud", "qr-ticket", { status: "confirmed" });
    await expect.poll(() => page.locator("[data-qr-login-caption]").textContent()).toBe("登录成功");
    const polls = await requests("cloud", "/account/api/v1/auth/qr/ticket/qr-1");
    expect(polls.length).toBeGreaterThanOrEqual(2);
    await page.close();
  });

  it("opens the router page only for an IP address", async () => {
    await bed.fakes.control("engine", "usage", {
      diag: { lan: { ok: false }, stun: { ok: false }, turn: { ok: false }, ipv6: {}, webrtc: { lastEstablishedAt: Date.now() - 3600_000 }, advice: "路由器可能开启了对称 NAT" },
      fix: { upnp_found: false, gateway: { ip: "router.test", guessed: true }, steps: [] },
    });
    const page = await openSettings("/settings/mobile");
    await page.locator('[data-direct-ready="no"]').waitFor();
    expect(await page.locator('[data-direct-way="cellular"] [data-direct-state]').textContent()).toBe("不能用");
    expect(await page.locator("[data-direct-advice]").textContent()).toBe("路由器可能开启了对称 NAT");
    await page.locator("[data-direct-advanced]").click();
    await page.locator("[data-direct-fix-run]").click();
    const open = page.locator("[data-direct-open-router]");
    await open.waitFor();
    expect(await open.isDisabled()).toBe(true);
    await open.evaluate((button: HTMLButtonElement) => button.click());
    await bed.fakes.control("engine", "usage", { fix: { upnp_found: false, gateway: { ip: "192.168.31.1", guessed: false }, steps: [] } });
    await page.locator("[data-direct-fix-run]").click();
    await expect.poll(() => open.isDisabled()).toBe(false);
    await open.click();
    await expect.poll(async () => (await shellCalls(page)).filter((c) => c.cmd === "desktop_open_url").map((c) => c.args)).toEqual([{ url: "http://192.168.31.1" }]);
    await page.close();
  });
});
