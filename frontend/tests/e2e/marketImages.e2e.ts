// Market images in Chromium: the app home's market tiles fetch their icons through the daemon's
// asset path with the local token (an installed app shows its own icon, a broken one the generic
// glyph) and keep them across the home's remount; a long list of lazy images fetches only what
// comes within 300 px of view, fails images that do not decode, and shows other addresses as
// they are.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { LoggedRequest } from "../support/fakeServices";
import { presetFakeShell, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const iconUrl = (id: string) => `https://market.invalid/api/plugins/${encodeURIComponent(id)}/icon?v=2`;
const assetRequests = (log: LoggedRequest[]) => log.filter((request) => request.method === "GET" && request.path.startsWith("/ext/market/asset/"));

describe("the app home's market tiles", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], resetDaemonEachTest: true });
  const market = (id: string, name: string, downloads: number) => ({
    id,
    name,
    version: "1.0.0",
    description: `${name}，市场下载 ${downloads} 次`,
    downloads,
    stage: "release",
    visibility: "public",
    iconUrl: iconUrl(id),
  });
  const ITEMS = [
    market("notes", "笔记", 900),
    market("calc", "计算器", 800),
    market("radio", "电台", 700),
    market("broken.app", "坏图标", 600),
    market("weather", "天气", 500),
    market("extra", "第六名", 100),
  ];

  async function openHome(theme: "light" | "dark"): Promise<Page> {
    const page = await bed.newPage();
    page.setDefaultTimeout(8000);
    await page.setViewportSize({ width: 1280, height: 760 });
    await skipStartupSplash(page);
    await page.addInitScript((preference) => {
      localStorage.setItem("zuvi.theme.preference", preference);
      localStorage.setItem("zuvi_ext_right_pane_open", "true");
      localStorage.setItem("zuvi:agent-sidebar-docked", "true");
      localStorage.removeItem("zuvi_agent_split_pane_groups");
    }, theme);
    await presetFakeShell(page, bed.serviceShellAnswers());
    await page.goto(`${bed.server.url}/agent`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }

  const popular = (page: Page) => page.locator(".zuvi-app-home-section").first();
  const card = (page: Page, name: string) => popular(page).locator(".zuvi-app-home-card", { hasText: name });

  /** Every tile shows its icon: three market icons decoded, the installed app's own icon, and the
   * glyph for the broken one. */
  async function expectIcons(page: Page): Promise<void> {
    await expect.poll(() => popular(page).locator(".zuvi-app-home-card-name").allTextContents()).toEqual(["笔记", "计算器", "电台", "坏图标", "天气"]);
    for (const name of ["计算器", "电台", "天气"]) {
      const image = card(page, name).locator(".zuvi-blank-app-icon img.zuvi-plugin-icon-img");
      await expect.poll(() => image.getAttribute("data-market-image-state")).toBe("loaded");
      expect(await image.evaluate((img: HTMLImageElement) => [img.src.startsWith("blob:"), img.naturalWidth > 0, img.draggable])).toEqual([true, true, false]);
    }
    const own = card(page, "笔记").locator(".zuvi-blank-app-icon img");
    await expect.poll(() => own.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    expect(new URL((await own.getAttribute("src"))!).pathname).toBe("/ext/notes/icon");
    await card(page, "坏图标").locator(".zuvi-blank-app-icon > svg").waitFor();
    expect(await card(page, "坏图标").locator("img").count()).toBe(0);
  }

  it("shows the five most downloaded apps' icons through the asset path, and shows them again without fetching", async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true });
    await bed.fakes.control("daemon", "market", { items: ITEMS, assets: { broken: ["broken.app"] } });
    await bed.fakes.control("daemon", "storage", {
      apps: [{ manifest: { id: "notes", name: "笔记", version: "1.0.0", icon: "icon.svg", ui: { entry: "index.html" } }, status: "stopped" }],
    });
    const token = bed.fakes.addresses.daemon!.localToken;

    let page: Page | null = null;
    for (const theme of ["dark", "light"] as const) {
      await page?.close();
      await bed.fakes.control("daemon", "requests", undefined, "DELETE");
      page = await openHome(theme);
      await expectIcons(page);
      // The installed app's icon is its own; the sixth app is not on the home.
      const assets = assetRequests(await bed.fakes.requests("daemon"));
      expect(assets.map((request) => request.path).sort()).toEqual(
        ["broken.app", "calc", "radio", "weather"].map((id) => `/ext/market/asset/${id}/icon/0`),
      );
      for (const request of assets) {
        expect(request.query).toEqual({ w: "256", v: "2" });
        expect(request.headers["x-zuvi-local-token"]).toBe(token);
      }
      await saveScreenshot(page, `market-tiles-home-${theme}`);
    }

    // An app tab opened and closed: the home comes back with the icons it had, fetching none of
    // the decoded ones again.
    const home = page!;
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await card(home, "笔记").click();
    await home.locator('[data-pane-tab-id="plugin:notes"]').waitFor();
    await popular(home).waitFor({ state: "detached" });
    await home.getByRole("button", { name: "关闭 笔记" }).click();
    await home.locator('[data-pane-tab-id="plugin:notes"]').waitFor({ state: "detached" });
    await home.getByRole("button", { name: /^打开右侧分屏/ }).click();
    await expectIcons(home);
    const again = assetRequests(await bed.fakes.requests("daemon")).map((request) => request.path);
    // Only the broken icon is tried again: a failed image never stays in the cache.
    expect(again.filter((path) => !path.includes("/broken.app/"))).toEqual([]);
    await home.close();
  });
});

describe("market images in a long lazy list", () => {
  const bed = useTestBed({ serve: "harness", services: ["daemon"], resetDaemonEachTest: true });

  it("fetches only images within 300 px of view, fails undecodable ones, and shows other addresses directly", async () => {
    const ids = Array.from({ length: 30 }, (_, n) => `app-${n}`);
    await bed.fakes.control("daemon", "market", {
      items: ids.map((id) => ({ id, name: id })),
      assets: { empty: ["app-2"], broken: ["app-3"] },
    });
    const direct = `data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#c85028"/></svg>')}`;
    const page = await bed.newPage();
    page.setDefaultTimeout(8000);
    await page.setViewportSize({ width: 800, height: 700 });
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    await page.evaluate(
      (rows) => window.__harness.conversation.mount("marketImages", { rows }),
      ids.map((id, n) => ({ src: n === 0 ? direct : iconUrl(id) })),
    );
    const fetchedIds = async () =>
      assetRequests(await bed.fakes.requests("daemon")).map((request) => decodeURIComponent(request.path.split("/")[4]!));
    const state = (row: number) => page.locator(`[data-row="${row}"] img`).getAttribute("data-market-image-state");

    // Rows are 130 px high in a 600 px list: rows 0 to 6 begin within 900 px.
    await expect.poll(() => state(6)).toBe("loaded");
    expect((await fetchedIds()).sort()).toEqual(["app-1", "app-2", "app-3", "app-4", "app-5", "app-6"]);
    expect(await state(0)).toBe("loaded");
    expect(await state(7)).toBe("loading");
    const log = await page.evaluate(() => window.__harness.marketImages.log());
    const of = (row: number) => log.filter((entry) => entry.row === row).map((entry) => entry.state);
    expect([of(0), of(1), of(2), of(3)]).toEqual([
      ["loading", "loaded"],
      ["loading", "loaded"],
      ["loading", "failed", "error"],
      ["loading", "failed", "error"],
    ]);
    // Only a loaded image shows.
    expect(await page.locator('[data-row="2"] img').evaluate((img) => getComputedStyle(img).visibility)).toBe("hidden");
    expect(await page.locator('[data-row="1"] img').evaluate((img) => getComputedStyle(img).visibility)).toBe("visible");

    // Scrolled to 1300 px: rows 7 to 16 reach within 300 px of the list's view, row 17 does not.
    await page.evaluate(() => window.__harness.marketImages.scrollTo(1300));
    await expect.poll(() => state(16)).toBe("loaded");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect((await fetchedIds()).sort()).toEqual(ids.slice(1, 17).sort());
    expect(await state(17)).toBe("loading");
    await page.close();
  });
});
