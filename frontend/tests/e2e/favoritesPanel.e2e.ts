// The favourites panel, the app context menu and app links as the app wires them, in Chromium
// against the fake daemon: tiles with placeholders for apps the marketplace cannot describe,
// the long press and its 8 px slop, dragging to reorder, categories, links in replies and the
// home composer's "#" mentions, and the daemon's pending app links after the stream reopens.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import type { LoggedRequest } from "../support/fakeServices";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const installed = (id: string, name: string) => ({ manifest: { id, name, version: "1.0.0", ui: { entry: "index.html" } }, status: "stopped" });
const item = (id: string, name: string, description: string, extra: Record<string, unknown> = {}) => ({
  id,
  name,
  version: "1.0.0",
  description,
  tags: [],
  stage: "release",
  visibility: "public",
  ...extra,
});
const FAVORITES = ["notes", "calc", "logview", "ghost"];

describe("favourites panel and app links in Chromium", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, resetDaemonEachTest: true });

  beforeEach(async () => {
    await bed.fakes.control("engine", "reset", {});
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    await bed.fakes.control("daemon", "storage", { apps: [installed("notes", "笔记"), installed("calc", "计算器")] });
    await bed.fakes.control("daemon", "market", {
      items: [item("notes", "笔记", "每日笔记"), item("calc", "计算器", "简单计算"), item("logview", "日志查看器", "查看系统日志", { iconUrl: "https://market.invalid/api/plugins/logview/icon?v=1" })],
      whoami: { loggedIn: true, marketplaceUserId: "u1" },
      favorites: { u1: { entries: Object.fromEntries(FAVORITES.map((id) => [id, true])), order: FAVORITES, category: "全部", clients: {} } },
    });
  });

  async function openApp(path: string, theme: "dark" | "light" = "dark"): Promise<Page> {
    const page = await bed.newPage();
    page.setDefaultTimeout(8000);
    await page.setViewportSize({ width: 1280, height: 800 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.addInitScript((preference) => {
      // Init scripts also run in the app frames' first documents, which share this origin.
      if (window !== window.top) return;
      for (const key of Object.keys(localStorage)) if (key.startsWith("zuvi:app-favorites") || key === "zuvi:app-catalog") localStorage.removeItem(key);
      localStorage.setItem("zuvi.theme.preference", preference);
      localStorage.setItem("zuvi:agent-sidebar-docked", "true");
      localStorage.removeItem("zuvi_agent_split_pane_groups");
    }, theme);
    await page.goto(`${bed.server.url}${path}`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }

  const daemonLog = async () => (await bed.fakes.requests("daemon")).map((request) => `${request.method} ${request.path}`);
  const favoriteCommands = async () =>
    (await bed.fakes.requests("daemon"))
      .filter((request: LoggedRequest) => request.method === "POST" && request.path === "/ext/market/favorites")
      .flatMap((request) => (request.body as { commands: Array<{ operation: Record<string, unknown> }> }).commands.map((command) => command.operation))
      .filter((operation) => operation.kind !== "import");
  const dialog = (page: Page) => page.getByRole("dialog", { name: "收藏应用" });
  const tile = (page: Page, id: string) => page.locator(`[data-favorite-id="${id}"]`);
  const tileIds = (page: Page) => page.locator("[data-favorite-id]").evaluateAll((tiles) => tiles.map((t) => t.getAttribute("data-favorite-id")));
  const menu = (page: Page) => page.getByRole("menu");
  async function centre(page: Page, id: string): Promise<{ x: number; y: number }> {
    const box = (await tile(page, id).boundingBox())!;
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  async function openPanel(page: Page): Promise<void> {
    await page.getByRole("button", { name: "打开收藏应用列表" }).click();
    await dialog(page).waitFor();
    await expect.poll(() => tileIds(page)).toEqual(FAVORITES);
  }

  it("lists the favourites with placeholders, long-presses into sort mode, drags to reorder, and gives focus back", async () => {
    for (const theme of ["dark", "light"] as const) {
      const page = await openApp("/agent", theme);
      await openPanel(page);
      expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("搜索收藏应用");
      await expect.poll(() => tile(page, "ghost").getAttribute("title")).toBe("暂未取得应用信息");
      expect(await tile(page, "ghost").innerText()).toBe("ghost\n未安装");
      expect(await tile(page, "logview").innerText()).toBe("日志查看器\n未安装");
      expect(await tile(page, "notes").innerText()).toBe("笔记");
      await saveScreenshot(page, `favorites-panel-${theme}`);

      // A 500 ms press opens the menu and enters sort mode; its click opens nothing.
      const notes = await centre(page, "notes");
      await page.mouse.move(notes.x, notes.y);
      await page.mouse.down();
      await menu(page).waitFor();
      expect(await dialog(page).getByRole("button", { name: "完成排序" }).getAttribute("aria-pressed")).toBe("true");
      expect(await menu(page).getByRole("menuitem").allTextContents()).toEqual([
        "打开应用",
        "复制链接",
        "检查更新",
        "取消收藏",
        "重新安装",
        "打开数据存储位置",
        "浏览器打开",
        "导航到源码",
        "AI 设置",
        "详情",
        "评论",
        "卸载",
      ]);
      await saveScreenshot(page, `favorites-menu-${theme}`);
      await page.mouse.up();
      await page.waitForTimeout(100);
      expect(await daemonLog()).not.toContain("POST /ext/notes/foreground");
      // Escape closes the menu first, the panel stays.
      await page.keyboard.press("Escape");
      await menu(page).waitFor({ state: "detached" });
      expect(await dialog(page).isVisible()).toBe(true);
      await page.close();
    }

    let page = await openApp("/agent");
    await openPanel(page);
    // Moving 9 px before the 500 ms are up cancels the long press: no menu, no sort mode.
    const calc = await centre(page, "calc");
    await page.mouse.move(calc.x, calc.y);
    await page.mouse.down();
    await page.mouse.move(calc.x + 9, calc.y);
    await page.waitForTimeout(700);
    expect([await menu(page).count(), await dialog(page).getByRole("button", { name: "编辑排序" }).getAttribute("aria-pressed")]).toEqual([0, "false"]);
    await page.mouse.up();
    // That release was a plain click outside sort mode: the app opens and the panel closes.
    await expect.poll(daemonLog).toContain("POST /ext/calc/foreground");
    await dialog(page).waitFor({ state: "detached" });
    await page.close();

    // In sort mode, dragging a tile onto another moves it before that one.
    page = await openApp("/agent");
    await openPanel(page);
    await dialog(page).getByRole("button", { name: "编辑排序" }).click();
    const [from, to] = [await centre(page, "logview"), await centre(page, "notes")];
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
    await expect.poll(() => tileIds(page)).toEqual(["logview", "notes", "calc", "ghost"]);
    await expect.poll(favoriteCommands).toEqual([{ kind: "move", id: "logview", before: "notes" }]);

    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("打开收藏应用列表");
    await page.close();
  });

  it("filters by category, and offers installing an app that is not installed", async () => {
    const page = await openApp("/agent");
    await openPanel(page);
    await dialog(page).getByRole("button", { name: "工具" }).click();
    await expect.poll(() => tileIds(page)).toEqual(["logview"]);
    await expect.poll(favoriteCommands).toEqual([{ kind: "category", value: "工具" }]);
    await dialog(page).getByRole("searchbox", { name: "搜索收藏应用" }).fill("笔记");
    await dialog(page).getByText("没有匹配的应用").waitFor();
    await dialog(page).getByRole("searchbox").fill("");

    await tile(page, "logview").click({ button: "right" });
    await menu(page).waitFor();
    expect((await menu(page).getByRole("menuitem").allTextContents()).slice(0, 2)).toEqual(["安装应用", "复制链接"]);
    await menu(page).getByRole("menuitem", { name: "卸载" }).click();
    await page.getByText("此电脑尚未安装该应用").waitFor();
    await tile(page, "logview").click({ button: "right" });
    await menu(page).getByRole("menuitem", { name: "安装应用" }).click();
    await page.getByText("应用已安装").waitFor();
    expect(await daemonLog()).toContain("GET /ext/market/download/logview");
    await page.close();
  });

  it("opens app links of a reply, lists apps for \"#\" in the home composer, and focuses pending link apps after the stream reopens", async () => {
    const session = (await bed.fakes.control("engine", "sessions", { workspace: "/work/笔记", title: "记笔记" })) as { id: string };
    await bed.fakes.control("engine", "run", { sessionId: session.id, script: "reply-app-link", prompt: { text: "帮我记一下" } });
    const page = await openApp(`/agent/session/${encodeURIComponent(session.id)}`);
    const link = (name: string) => page.locator(".zuvi-app-mention", { hasText: name });
    await expect.poll(() => link("笔记").getAttribute("class")).toContain("tovu-app-installed");

    // Not installed: the apps page on the app's details.
    await link("日志查看器").click();
    await expect.poll(() => new URL(page.url()).pathname + new URL(page.url()).search).toBe("/agent/apps/all?app=logview");
    await page.goBack();
    await link("笔记").click();
    await page.locator('[data-pane-tab-id="plugin:notes"]').waitFor();
    expect(await daemonLog()).toEqual(expect.arrayContaining(["POST /sysapp/app-links/open", "POST /ext/notes/foreground"]));

    await page.goto(`${bed.server.url}/agent`);
    const composer = page.locator(".tovu-home-composer textarea");
    await composer.click();
    await composer.pressSequentially("#no");
    const picker = page.getByRole("listbox", { name: "选择应用" });
    await expect.poll(() => picker.getByRole("option").allTextContents()).toEqual([expect.stringContaining("笔记")]);

    await bed.fakes.control("daemon", "apps", { pendingApps: ["calc"] });
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await bed.fakes.control("daemon", "drop", {});
    await expect.poll(daemonLog, { timeout: 10_000 }).toEqual(expect.arrayContaining(["GET /sysapp/app-links/pending-apps", "POST /ext/calc/foreground"]));
    await page.locator('[data-pane-tab-id="plugin:calc"]').waitFor();
    await page.close();
  });
});
