import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const app = (id: string, name: string, status: string, extra: Record<string, unknown> = {}) => ({
  manifest: { id, name, version: "1.0.0", ui: { entry: "index.html" }, ...extra },
  status,
});
const storedGroups = (ids: string[], active: string) =>
  JSON.stringify({
    left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" },
    right: { tabs: ids.map((id) => ({ id: `plugin:${id}`, kind: "plugin", title: id, pluginId: id })), activeTabId: `plugin:${active}` },
  });

describe("app pane in the workspace", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, resetDaemonEachTest: true });

  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  async function openWorkspace(groups?: string, paneOpen = true): Promise<Page> {
    const page = await bed.newPage();
    page.setDefaultTimeout(8000);
    // The browser's storage outlives each test: every test starts from its own pane state.
    await page.addInitScript(
      ([open, text]) => {
        // Init scripts also run in the app frames' first documents, which share this origin.
        if (window !== window.top) return;
        localStorage.setItem("zuvi_ext_right_pane_open", String(open));
        localStorage.setItem("zuvi:agent-sidebar-docked", "true");
        if (text) localStorage.setItem("zuvi_agent_split_pane_groups", text);
        else localStorage.removeItem("zuvi_agent_split_pane_groups");
      },
      [paneOpen, groups ?? ""] as const,
    );
    await page.setViewportSize({ width: 1400, height: 860 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/");
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }
  const daemonLog = async () => (await bed.fakes.requests("daemon")).map((request) => `${request.method} ${request.path}`);
  const tab = (page: Page, id: string) => page.locator(`[data-pane-tab-id="${id}"]`);
  // Open, beside the agent pane or filling the window.
  const paneOpen = (page: Page) => page.evaluate(() => document.querySelector(".zuvi-ext-main:not(.zuvi-ext-main--right-pane-closed)") !== null);

  it("opens an app on the daemon's focus event, and closing the last tab stops it or sends it to the background", async () => {
    await bed.fakes.control("daemon", "storage", {
      apps: [app("calc", "计算器", "stopped"), app("radio", "电台", "stopped", { background: { enabled: true } })],
    });
    const page = await openWorkspace(undefined, false);
    await bed.fakes.requestsSeen("daemon", "GET", "/ext/list");
    expect(await paneOpen(page)).toBe(false);

    for (const [id, name, step] of [["calc", "计算器", "stop"], ["radio", "电台", "background"]] as const) {
      await bed.fakes.control("daemon", "requests", undefined, "DELETE");
      await bed.fakes.control("daemon", "push", { data: { type: "ext.ui.focus", pluginId: id } });
      await tab(page, `plugin:${id}`).waitFor();
      await expect.poll(() => paneOpen(page)).toBe(true);
      await expect.poll(daemonLog).toEqual(expect.arrayContaining([`POST /ext/${id}/foreground`, "GET /ext/list"]));
      const log = await daemonLog();
      expect(log.indexOf("GET /ext/list")).toBeGreaterThan(log.indexOf(`POST /ext/${id}/foreground`));
      // The host seam stands in for the app while its owner has not landed.
      await page.locator(`[data-app-host="${id}"]`).waitFor();
      expect(JSON.parse((await page.evaluate(() => localStorage.getItem("zuvi_agent_split_pane_groups")))!).right).toEqual({
        tabs: [{ id: `plugin:${id}`, kind: "plugin", title: name, pluginId: id }],
        activeTabId: `plugin:${id}`,
      });

      await page.getByRole("button", { name: `关闭 ${name}` }).click();
      await tab(page, `plugin:${id}`).waitFor({ state: "detached" });
      await expect.poll(() => paneOpen(page)).toBe(false);
      await expect.poll(daemonLog).toContain(`POST /ext/${id}/${step}`);
    }
    await page.close();
  });

  it("retries a failed list load once after 1200 ms, and drops an older answer that arrives after a newer one", async () => {
    await bed.fakes.control("daemon", "storage", { apps: [app("calc", "计算器", "foreground"), app("notes", "笔记", "stopped")] });
    await bed.fakes.control("daemon", "script", { method: "GET", path: "/ext/list", times: 1, status: 500, body: { error: "busy" } });
    const page = await openWorkspace();
    // The retry's answer is the first successful load: the app in front gets its tab.
    await tab(page, "plugin:calc").waitFor();
    const loads = (await bed.fakes.requests("daemon")).filter((request) => request.path === "/ext/list");
    expect(loads).toHaveLength(2);
    expect(loads[1]!.at - loads[0]!.at).toBeGreaterThanOrEqual(1150);

    // A slow load (started by a change event) is overtaken by the reload after a focus event.
    await bed.fakes.control("daemon", "script", { method: "GET", path: "/ext/list", times: 1, delayMs: 1500, body: [] });
    let answers = 0;
    page.on("requestfinished", (request) => {
      if (new URL(request.url()).pathname === "/ext/list") answers += 1;
    });
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await bed.fakes.control("daemon", "push", { data: { type: "ext.installed", pluginId: "notes" } });
    await bed.fakes.requestsSeen("daemon", "GET", "/ext/list");
    await bed.fakes.control("daemon", "push", { data: { type: "ext.ui.focus", pluginId: "notes" } });
    await tab(page, "plugin:notes").waitFor();
    // Both answers are in, the slow empty one last.
    await expect.poll(() => answers, { timeout: 5000 }).toBe(2);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    // The empty list would have dropped both tabs.
    expect(await page.locator("[data-pane-tab-id]").evaluateAll((tabs) => tabs.map((t) => t.getAttribute("data-pane-tab-id")))).toEqual([
      "plugin:calc",
      "plugin:notes",
    ]);
    await page.close();
  });

  it("opens the friends pane from the sidebar and reorders tabs by dragging", async () => {
    await bed.fakes.control("daemon", "storage", { apps: ["a", "b", "c"].map((id) => app(id, `应用${id}`, "foreground")) });
    const page = await openWorkspace(storedGroups(["a", "b", "c"], "a"));
    await tab(page, "plugin:c").waitFor();
    const order = () => page.locator("[data-pane-tab-id]").evaluateAll((tabs) => tabs.map((t) => t.getAttribute("data-pane-tab-id")));

    // Dragged past its neighbour's midpoint the tab moves; the active tab stays.
    const a = (await tab(page, "plugin:a").boundingBox())!;
    const b = (await tab(page, "plugin:b").boundingBox())!;
    await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await page.mouse.down();
    await page.mouse.move(a.x + a.width / 2 + 3, a.y + a.height / 2);
    await page.mouse.move(b.x + b.width * 0.75, b.y + b.height / 2, { steps: 5 });
    await page.locator(".zuvi-pane-drag-preview").waitFor();
    await page.mouse.up();
    await expect.poll(order).toEqual(["plugin:b", "plugin:a", "plugin:c"]);
    expect(await tab(page, "plugin:a").getAttribute("aria-selected")).toBe("true");

    // Released over the agent pane nothing changes.
    const c = (await tab(page, "plugin:c").boundingBox())!;
    await page.mouse.move(c.x + c.width / 2, c.y + c.height / 2);
    await page.mouse.down();
    await page.mouse.move(200, 400, { steps: 5 });
    await page.mouse.up();
    await page.locator(".zuvi-pane-drag-preview").waitFor({ state: "detached" });
    expect(await order()).toEqual(["plugin:b", "plugin:a", "plugin:c"]);
    expect(await tab(page, "plugin:a").getAttribute("aria-selected")).toBe("true");

    await page.getByRole("button", { name: "好友消息" }).click();
    await tab(page, "builtin:friends").waitFor();
    expect(await tab(page, "builtin:friends").getAttribute("aria-selected")).toBe("true");
    await expect.poll(() => tab(page, "builtin:friends").textContent()).toContain("AI 好友");
    await page.locator('[data-builtin-pane="friends"]:not([hidden])').waitFor();
    await page.close();
  });

  it("lists the apps to reopen: favourites by use, then the newest installed, then the rest by use and name; a reopen counts", async () => {
    const closed = (id: string, name: string, installedAt: string, status = "stopped") => ({ ...app(id, name, status), installedAt });
    await bed.fakes.control("daemon", "storage", {
      apps: [
        closed("fav.low", "Fav Low", "2026-01-01T00:00:00Z"),
        closed("fav.high", "Fav High", "2026-01-02T00:00:00Z", "background"),
        closed("new1", "New One", "2026-06-01T00:00:00Z"),
        closed("new2", "New Two", "2026-05-01T00:00:00Z"),
        closed("new3", "New Three", "2026-04-01T00:00:00Z"),
        closed("old.b", "éclair", "2026-02-01T00:00:00Z"),
        closed("old.c", "Apple", "2026-02-01T00:00:00Z"),
      ],
    });
    // The two favourites live at the marketplace, not on this device: the pane syncs them.
    await bed.fakes.control("daemon", "market", {
      whoami: { loggedIn: true, marketplaceUserId: "u-reopen" },
      favorites: { "u-reopen": { entries: { "fav.low": true, "fav.high": true }, order: ["fav.low", "fav.high"], category: "全部", clients: {} } },
    });
    const home = await openWorkspace(undefined, true);
    // This device's open counts, read when the home lists the apps.
    await home.evaluate(() => localStorage.setItem("zuvi_app_usage_count", JSON.stringify({ "fav.low": 1, "fav.high": 9, "old.b": 2, new3: 50 })));
    await home.reload();
    await home.locator(WORKSPACE_FRAME).waitFor();
    const recent = home.locator('[data-testid="app-home"] .zuvi-app-home-section').nth(1);
    const reopenIds = () => recent.locator(".zuvi-app-home-card").evaluateAll((cards) => cards.map((card) => card.getAttribute("title")));
    await expect.poll(reopenIds).toEqual(["fav.high", "fav.low", "new1", "new2", "new3", "old.b", "old.c"]);
    await saveScreenshot(home, "app-pane-home-reopen-order");

    await recent.locator('.zuvi-app-home-card[title="old.c"]').click();
    await expect.poll(daemonLog).toContain("POST /ext/old.c/foreground");
    // Counted once the page has the daemon's answer, which can come after the daemon logs the call.
    const usage = async () => JSON.parse((await home.evaluate(() => localStorage.getItem("zuvi_app_usage_count")))!) as Record<string, number>;
    await expect.poll(async () => (await usage())["old.c"]).toBe(1);
    await home.close();
  });
});

describe("app pane views", () => {
  const bed = useTestBed({ serve: "harness", services: ["daemon"], signedIn: true, resetDaemonEachTest: true });

  async function mountPane(theme: "light" | "dark", width: number, groups: string): Promise<Page> {
    const page = await bed.newPage();
    page.setDefaultTimeout(8000);
    await page.setViewportSize({ width, height: 420 });
    await announceServices(page, bed.serviceUrls());
    await page.addInitScript((text) => localStorage.setItem("zuvi_agent_split_pane_groups", text), groups);
    await bed.openHarness(page);
    await page.evaluate(
      ([t, w]) => {
        const h = window.__harness.conversation;
        h.seam("appTabMarks")!.fill({ hasUpdate: (id: string) => id === "b", isPrivate: (app: { manifest?: { id?: string } }) => app.manifest?.id === "a" });
        h.applyTheme(t as "light" | "dark");
        h.mount("appPane", { width: w });
      },
      [theme, width] as const,
    );
    return page;
  }

  it.each(["light", "dark"] as const)("draws a strip with overflow, marks and the app home (%s)", async (theme) => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
    const ids = Array.from({ length: 12 }, (_, index) => String.fromCharCode(97 + index));
    await bed.fakes.control("daemon", "storage", { apps: ids.map((id) => app(id, `应用 ${id.toUpperCase()} 好友助手`, "foreground")) });
    const page = await mountPane(theme, 640, storedGroups(ids, "l"));
    const overflow = page.getByRole("button", { name: /^展开未显示的标签页列表（\d+ 个）$/ });
    await overflow.waitFor();
    // The active tab is the last one and still shows, with its close button.
    await page.locator('[data-pane-tab-id="plugin:l"].active').waitFor();
    await page.getByRole("button", { name: "关闭 应用 L 好友助手" }).waitFor();
    await page.getByRole("img", { name: "应用 B 好友助手 有可用更新" }).waitFor();
    expect(await page.locator('[data-pane-tab-id="plugin:a"]').textContent()).toContain("应用 A 好友助手（私有应用）");
    const hidden = Number((await overflow.textContent())!.trim());
    expect(await page.locator("[data-pane-tab-id]").count()).toBe(12 - hidden);
    await overflow.click();
    await saveScreenshot(page, `app-pane-strip-${theme}`);
    await page.getByRole("menuitem").first().click();
    await page.getByRole("menu").waitFor({ state: "detached" });

    // No active tab: the app home with the market's most downloaded apps first.
    await bed.fakes.control("daemon", "storage", { apps: [app("notes", "笔记", "background"), app("demo.app", "演示应用", "stopped")] });
    const home = await mountPane(theme, 640, JSON.stringify({ left: { tabs: [], activeTabId: "" }, right: { tabs: [], activeTabId: "" } }));
    await home.getByText("热门应用").waitFor();
    await expect.poll(() => home.locator(".zuvi-app-home-card-name").allTextContents()).toEqual(["笔记", "演示应用", "演示应用", "笔记"]);
    await saveScreenshot(home, `app-pane-home-${theme}`);
    await home.close();
    await page.close();
  });
});
