// The apps page as the app build shows it, in Chromium against the fake daemon: opened from the
// sidebar, its grid and details in both themes, one action at a time, the search keeping only its
// latest run, market texts shown as text, the route's app and reviews, unpublishing, the cover
// delete's second press and the earnings' further pages.
import type { Page } from "playwright-core";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const HOSTILE_NAME = "<img src=x onerror=window.__pwned=1>";
const installed = (id: string, name: string, version = "1.0.0") => ({ manifest: { id, name, version, ui: { entry: "index.html" } }, status: "stopped" });
const item = (id: string, name: string, extra: Record<string, unknown> = {}) => ({
  id,
  name,
  version: "1.0.0",
  description: `${name}的介绍`,
  author: "Zuvi",
  tags: [],
  downloads: 1234,
  rating: 4.5,
  stage: "release",
  visibility: "public",
  iconUrl: `https://market.invalid/api/plugins/${id}/icon?v=1`,
  ...extra,
});
// The page answers after the daemon does; give it the page's own patience.
const until = <T>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 8000 });
const ITEMS = [
  item("notes", "笔记", { downloads: 15000, rating: 4.8, changelog: "## 1.0.0\n- 首个版本\n修复若干问题", owned: true }),
  item("calc", "计算器", { downloads: 999, rating: 4.2, tags: ["mobile"] }),
  item("hostile", HOSTILE_NAME, { description: "<b>x</b> 描述", downloads: 20 }),
];

describe("the apps page in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, resetDaemonEachTest: true });

  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("daemon", "storage", { apps: [installed("notes", "笔记")] });
    await bed.fakes.control("daemon", "market", {
      items: ITEMS,
      published: [ITEMS[0]],
      screenshots: { notes: ["https://market.invalid/api/plugins/notes/screenshots/0", "https://market.invalid/api/plugins/notes/screenshots/1"] },
      reviews: { notes: [{ score: 5, comment: "很好用 <script>", user: "u-1234567890abc", created_at: "2026-12-01T08:00:00Z" }] },
      whoami: { loggedIn: true, marketplaceUserId: "u1" },
    });
  });

  // Pages left open keep their frames and streams busy and slow the next test down.
  const opened: Page[] = [];
  afterEach(async () => {
    await Promise.all(opened.splice(0).map((page) => page.close().catch(() => undefined)));
  });

  async function openApp(path: string, theme: "dark" | "light" = "dark"): Promise<Page> {
    const page = await bed.newPage();
    opened.push(page);
    page.setDefaultTimeout(8000);
    await page.setViewportSize({ width: 1280, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => {
      if (window !== window.top) return;
      localStorage.setItem("zuvi.theme.preference", preference);
      localStorage.setItem("zuvi:agent-sidebar-docked", "true");
    }, theme);
    await page.goto(`${bed.server.url}${path}`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }

  const daemonLog = async () => (await bed.fakes.requests("daemon")).map((request) => `${request.method} ${request.path}`);
  const card = (page: Page, id: string) => page.locator(`[data-app-card="${id}"]`);
  const cardIds = (page: Page) => page.locator("[data-app-card]").evaluateAll((cards) => cards.map((c) => c.getAttribute("data-app-card")));
  const address = (page: Page) => new URL(page.url()).pathname + new URL(page.url()).search;

  it("opens from the sidebar on all apps, shows market texts literally, and opens details (both themes)", async () => {
    for (const theme of ["dark", "light"] as const) {
      const page = await openApp("/agent", theme);
      await page.locator(".tovu-agent").getByRole("button", { name: "应用" }).first().click();
      await until(() => address(page)).toBe("/agent/apps/all");
      await until(() => cardIds(page)).toEqual(["notes", "calc", "hostile"]);
      expect(await card(page, "notes").textContent()).toContain("1.5万 次下载");
      expect(await card(page, "hostile").locator("[data-app-name]").textContent()).toBe(HOSTILE_NAME);
      expect(await card(page, "notes").locator("[data-app-action]").evaluateAll((buttons) => buttons.map((b) => b.getAttribute("data-app-action")))).toEqual(["open", "uninstall"]);
      await until(() => page.locator("[data-app-card] img").count()).toBeGreaterThan(3);
      await saveScreenshot(page, `apps-page-leaderboard-${theme}`);

      const search = page.locator("[data-apps-search]");
      await search.fill("<b>x");
      await search.press("Enter");
      await until(() => page.locator("[data-apps-result-note]").textContent()).toBe("找到 1 个应用");
      expect(await card(page, "hostile").locator("mark").allTextContents()).toEqual(["<b>x"]);
      expect(await page.evaluate(() => (window as { __pwned?: number }).__pwned)).toBeUndefined();
      await search.press("Escape");

      await card(page, "notes").click();
      await until(() => address(page)).toBe("/agent/apps/all?app=notes");
      await page.locator("[data-apps-detail-name]").waitFor();
      await until(() => page.locator("[data-apps-changelog] li, [data-apps-changelog] h3, [data-apps-changelog] p").allTextContents()).toEqual(["1.0.0", "首个版本", "修复若干问题"]);
      // The reviews come by a request of their own, which can answer after the changelog's.
      await until(() => page.locator("[data-apps-reviews]").textContent()).toContain("用户 u-1234…");
      await saveScreenshot(page, `apps-page-detail-${theme}`);
      await page.close();
    }
  });

  it("runs one action at a time: a second install while one runs only says busy", async () => {
    const page = await openApp("/agent/apps/all");
    await card(page, "calc").waitFor();
    await bed.fakes.control("daemon", "script", { method: "GET", path: "/ext/market/download/calc", hold: "calc-install" });
    await card(page, "calc").locator('[data-app-action="install"]').click();
    await until(() => card(page, "calc").locator("button[disabled]").first().textContent()).toBe("处理中…");
    await card(page, "hostile").locator('[data-app-action="install"]').click();
    await until(() => card(page, "hostile").locator("[data-app-feedback]").textContent()).toBe("另一个应用操作正在进行，请稍后再试");
    expect((await daemonLog()).filter((line) => line.includes("/ext/market/download/hostile"))).toEqual([]);

    await bed.fakes.control("daemon", "release", { hold: "calc-install" });
    // The card says so only until the page leaves for the app; the toast stays a few seconds.
    await page.locator(".zuvi-toast").getByText("安装成功").first().waitFor();
    // The app has a user interface: the page leaves for it.
    await page.locator('[data-pane-tab-id="plugin:calc"]').waitFor();
  });

  it("keeps only the latest search when an older one answers late", async () => {
    const page = await openApp("/agent/apps");
    await card(page, "notes").waitFor();
    await bed.fakes.control("daemon", "script", { method: "GET", path: "/ext/market/semantic", times: 1, delayMs: 1500, passThrough: true });
    const search = page.locator("[data-apps-search]");
    await search.fill("笔记");
    await search.press("Enter");
    await search.fill("计算");
    await search.press("Enter");
    await until(() => cardIds(page)).toEqual(["calc"]);
    await page.waitForTimeout(1800);
    expect(await cardIds(page)).toEqual(["calc"]);
  });

  it("opens the route's app with its reviews focused, and shows the grid for an invalid id", async () => {
    const page = await openApp("/agent/apps/mine?app=notes&section=reviews");
    await page.locator("[data-apps-detail-name]").waitFor();
    await until(() => page.evaluate(() => document.activeElement?.hasAttribute("data-apps-review-field"))).toBe(true);
    await page.goto(`${bed.server.url}/agent/apps/mine?app=..%2Fbad`);
    await until(() => cardIds(page)).toEqual(["notes"]);
  });

  it("unpublishes an installed app (uninstalling it), explains a blocked unpublish, and deletes a cover on the second press", async () => {
    await bed.fakes.control("daemon", "apps", { cli: { body: { success: true, output: { data: { ok: false, error: "CLOUD_CLEANUP_REQUIRED" } } } } });
    const page = await openApp("/agent/apps/published");
    const menuUnpublish = async () => {
      await card(page, "notes").click({ button: "right" });
      await page.getByRole("menuitem", { name: "下架" }).click();
      await page.getByRole("dialog").getByRole("button", { name: "下架" }).click();
    };
    await card(page, "notes").waitFor();
    await menuUnpublish();
    await until(() => card(page, "notes").locator("[data-app-feedback]").textContent()).toBe("该应用包含云端资源，请确认清理后再下架。");

    await bed.fakes.control("daemon", "apps", { cli: null });
    await card(page, "notes").locator('[data-app-action="edit"]').click();
    const deleteCover = page.locator("[data-apps-delete-cover]");
    await deleteCover.click();
    await until(() => deleteCover.textContent()).toBe("再次点击确认删除");
    expect((await daemonLog()).filter((line) => line.startsWith("DELETE /ext/market/notes/screenshots"))).toEqual([]);
    await deleteCover.click();
    await until(() => page.locator("[data-apps-edit-note]").textContent()).toBe("封面已删除");
    expect((await daemonLog()).filter((line) => line.startsWith("DELETE /ext/market/notes/screenshots"))).toEqual(["DELETE /ext/market/notes/screenshots/0"]);

    await page.locator("[data-apps-unpublish]").click();
    await page.getByRole("dialog").getByRole("button", { name: "下架" }).click();
    await until(daemonLog).toEqual(expect.arrayContaining(["POST /svc/app.zuvi.base/cli", "DELETE /ext/notes"]));
    await page.locator("[data-apps-grid]").waitFor();
  });

  it("lists tip earnings, appends only new tips on load more, and asks for a login on 401", async () => {
    const tip = (n: number) => ({ tip_id: `t${n}`, app_name: "笔记", amount: 10, created_at: "2026-12-01T08:00:00Z", status: n === 1 ? "reversed" : "received" });
    await bed.fakes.control("daemon", "market", {
      myTips: Array.from({ length: 22 }, (_, n) => tip(n < 21 ? n : 19)),
      myTipsSummary: { total_points: 220, total_count: 22, apps: [{ app_id: "notes", app_name: "笔记", total_points: 220 }] },
    });
    const page = await openApp("/agent/apps");
    await page.locator("[data-apps-earnings]").click();
    await until(() => page.locator("[data-tip-id]").count()).toBe(20);
    await page.getByRole("button", { name: "加载更多" }).click();
    await until(() => page.locator("[data-tip-id]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-tip-id")).slice(18))).toEqual(["t18", "t19", "t20"]);

    await bed.fakes.control("daemon", "script", { method: "GET", path: "/ext/market/my-tips/summary", times: 1, status: 401, body: { ok: false } });
    await page.locator('[data-apps-tab="all"]').click();
    await page.locator("[data-apps-earnings]").click();
    await until(() => page.locator('[data-apps-earnings-state="needLogin"]').textContent()).toBe("登录后查看打赏收益");
  });
});
