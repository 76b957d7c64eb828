// The account row and the profile page on the app build, against the fake cloud: the row's menu
// leads to the profile, the recharge view keeps only the newest order, shows no QR code for a
// gateway that has no scannable address yet, and reloads the balance once an order is credited.
import type { Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

describe("the account row and the profile page", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon", "cloud"], signedIn: true, resetDaemonEachTest: true });
  const pages: Page[] = [];
  beforeEach(async () => {
    await bed.fakes.control("cloud", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });
  afterEach(async () => {
    await Promise.all(pages.splice(0).map((page) => page.close().catch(() => {})));
  });

  async function openApp(theme: "light" | "dark", path = "/"): Promise<Page> {
    const page = await bed.newPage();
    pages.push(page);
    page.setDefaultTimeout(10_000);
    await page.addInitScript((chosen) => {
      localStorage.setItem("zuvi.theme.preference", chosen);
      localStorage.setItem("zuvi:agent-sidebar-docked", "true");
    }, theme);
    await page.setViewportSize({ width: 1200, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + path);
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }
  const pointsReads = async () => (await bed.fakes.requests("cloud")).filter((r) => r.method === "GET" && r.path === "/account/api/v1/user/points").length;

  it.each(["light", "dark"] as const)("the account row's menu opens the profile page (%s)", async (theme) => {
    const page = await openApp(theme);
    const row = page.locator("[data-account-row]");
    await expect.poll(() => row.innerText()).toContain("测试用户");
    await row.getByRole("button", { name: "账号菜单" }).click();
    const menu = page.locator("[data-account-menu]");
    await menu.waitFor();
    expect(await menu.getByRole("menuitem").allInnerTexts()).toEqual([
      expect.stringContaining("个人资料"),
      expect.stringContaining("助手"),
      expect.stringContaining("探索 Zuvi"),
      expect.stringContaining("Zuvi 文档"),
      expect.stringContaining("设置"),
    ]);
    await saveScreenshot(page, `account-row-menu-${theme}`);
    await menu.getByRole("menuitem", { name: /个人资料/ }).click();
    await page.locator('[data-workspace-page="ProfilePage"] [data-profile-balance]').filter({ hasText: "1000" }).waitFor();
    expect(await page.locator('[data-profile-section="devices"]').innerText()).toContain("办公室电脑");
  });

  it("installs an assistant that is not installed yet from the account menu, with the menu as its source", async () => {
    const item = { id: "helper-app", name: "写作助手", description: "", version: "1.0.0" };
    await bed.fakes.control("daemon", "market", { items: [item], assistantApps: { version: 1, updated_at: "2026-12-01T00:00:00Z", items: [item] } });
    const page = await openApp("light");
    await page.locator("[data-account-row]").getByRole("button", { name: "账号菜单" }).click();
    await page.locator('[data-account-entry="assistant"]').click();
    await page.locator('[data-assistant-app="helper-app"]').click();
    const installs = async () => (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === "/ext/market/install").map((r) => r.body);
    await expect.poll(installs).toEqual([{ id: "helper-app", source: "assistant-menu" }]);
    expect(await page.locator("[data-account-menu]").count()).toBe(0);
  });

  it("keeps only the newest order when the channel changes while the first is being created", async () => {
    await bed.fakes.control("cloud", "recharge", { createDelaysMs: [1500, 0] });
    const page = await openApp("light", "/agent/profile/recharge");
    const view = page.locator("[data-recharge-view]");
    await view.locator('[data-product="p-100"][aria-pressed="true"]').waitFor();
    expect(await view.locator("[data-product]").count()).toBe(2);
    await view.locator('[data-channel="alipay"]').click();
    const order = view.locator("[data-order-id]");
    await expect.poll(() => order.getAttribute("data-order-id")).toBe("order-2");
    await page.waitForTimeout(1800);
    expect(await order.getAttribute("data-order-id")).toBe("order-2");
    expect(await order.innerText()).toContain("支付宝");
    await view.locator("[data-payment-qr]").waitFor();
  });

  it("shows the gateway-pending text instead of a QR code for a zuvi-pay address", async () => {
    await bed.fakes.control("cloud", "recharge", { qrCodeUrl: "zuvi-pay://checkout/{id}" });
    const page = await openApp("light", "/agent/profile/recharge");
    const view = page.locator("[data-recharge-view]");
    await view.locator("[data-gateway-pending]").waitFor();
    expect(await view.locator("[data-gateway-pending]").innerText()).toBe("支付通道准备中，请稍后刷新订单");
    expect(await view.locator("[data-payment-qr]").count()).toBe(0);
  });

  it.each(["light", "dark"] as const)("reloads the balance when the polled order is credited (%s)", async (theme) => {
    await bed.fakes.control("cloud", "recharge", { creditAfterReads: 2 });
    const page = await openApp(theme, "/agent/profile/recharge");
    const view = page.locator("[data-recharge-view]");
    await view.locator("[data-payment-qr]").waitFor();
    await saveScreenshot(page, `recharge-view-${theme}`);
    expect(await pointsReads()).toBe(1);
    await view.locator("[data-order-paid]").waitFor({ timeout: 9_000 });
    const reads = (await bed.fakes.requests("cloud")).filter((r) => r.method === "GET" && r.path === "/account/api/v1/billing/payment-orders/order-1");
    expect(reads).toHaveLength(2);
    expect(Number(reads[1]!.at) - Number(reads[0]!.at)).toBeGreaterThanOrEqual(2_900);
    await expect.poll(pointsReads).toBe(2);
  }, 20_000);
});
