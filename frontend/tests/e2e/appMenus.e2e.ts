// The app pane's tab and blank menus in the built app against the fake daemon: the "close …"
// counts and their one-by-one closing, the two-click uninstall, the blank menu's row limit, and
// the menu kept inside the window at a page zoom.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { announceServices, saveScreenshot, skipStartupSplash, useTestBed, WORKSPACE_FRAME } from "./support/browser";

const app = (id: string, name: string, status: string) => ({ manifest: { id, name, version: "1.0.0", ui: { entry: "index.html" } }, status });
const storedGroups = (ids: string[]) =>
  JSON.stringify({
    left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" },
    right: { tabs: ids.map((id) => ({ id: `plugin:${id}`, kind: "plugin", title: id, pluginId: id })), activeTabId: `plugin:${ids[0] ?? ""}` },
  });

describe("app pane menus", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true, resetDaemonEachTest: true });

  beforeEach(async () => {
    await bed.fakes.control("daemon", "config", { loggedIn: true, localToken: "" });
  });

  async function openWorkspace(ids: string[], theme: "light" | "dark" = "dark"): Promise<Page> {
    const page = await bed.newPage();
    page.setDefaultTimeout(8000);
    await page.addInitScript(
      ([groups, chosen]) => {
        // Init scripts also run in the app frames' first documents, which share this origin.
        if (window !== window.top) return;
        localStorage.setItem("zuvi_ext_right_pane_open", "true");
        localStorage.setItem("zuvi:agent-sidebar-docked", "true");
        localStorage.setItem("zuvi.theme.preference", chosen);
        localStorage.setItem("zuvi_agent_split_pane_groups", groups);
      },
      [storedGroups(ids), theme] as const,
    );
    await page.setViewportSize({ width: 1400, height: 860 });
    await announceServices(page, bed.serviceUrls());
    await skipStartupSplash(page);
    await page.goto(bed.server.url + "/");
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }
  const daemonLog = async () => (await bed.fakes.requests("daemon")).map((request) => `${request.method} ${request.path}`);
  const tabMenu = (page: Page) => page.locator('[data-app-menu="tab"]');
  const item = (page: Page, action: string) => tabMenu(page).locator(`[data-action="${action}"]`);
  const openTabMenu = async (page: Page, id: string) => {
    await page.locator(`[data-pane-tab-id="plugin:${id}"]`).click({ button: "right" });
    await expect.poll(() => tabMenu(page).evaluate((menu) => getComputedStyle(menu).visibility)).toBe("visible");
  };

  it("counts the app tabs each close entry concerns and closes the others one after the other", async () => {
    await bed.fakes.control("daemon", "storage", { apps: ["a", "b", "c"].map((id) => app(id, `应用${id}`, "foreground")) });
    const page = await openWorkspace(["a", "b", "c"]);
    await page.locator('[data-pane-tab-id="plugin:c"]').waitFor();

    await openTabMenu(page, "a");
    expect(await item(page, "close-left").textContent()).toBe("关闭左侧所有 (0)");
    expect(await item(page, "close-left").isDisabled()).toBe(true);
    await item(page, "close-left").click({ force: true });
    expect(await tabMenu(page).count()).toBe(1);
    await saveScreenshot(page, "app-tab-menu-dark");
    await page.keyboard.press("Escape");
    await tabMenu(page).waitFor({ state: "detached" });

    await openTabMenu(page, "b");
    const counts = await Promise.all(["close-left", "close-right", "close-others"].map((action) => item(page, action).textContent()));
    expect(counts).toEqual(["关闭左侧所有 (1)", "关闭右侧所有 (1)", "关闭其他应用 (2)"]);
    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await item(page, "close-others").click();
    await tabMenu(page).waitFor({ state: "detached" });
    await expect.poll(async () => (await daemonLog()).filter((line) => /^POST \/ext\/[ac]\/stop$/.test(line))).toEqual(["POST /ext/a/stop", "POST /ext/c/stop"]);
    await page.locator('[data-pane-tab-id="plugin:a"]').waitFor({ state: "detached" });
    expect(await page.locator("[data-pane-tab-id]").count()).toBe(1);

    // The window losing focus closes the menu too.
    await openTabMenu(page, "b");
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await tabMenu(page).waitFor({ state: "detached" });
    await page.close();
  });

  it("uninstalls on the second click only, starting over when the pointer leaves the submenu", async () => {
    await bed.fakes.control("daemon", "storage", { apps: [app("a", "计算器", "foreground")] });
    const page = await openWorkspace(["a"], "light");
    await page.locator('[data-pane-tab-id="plugin:a"]').waitFor();
    await page.getByRole("button", { name: "打开应用列表" }).click();
    await page.locator('[data-app-menu="blank"]').getByText("无可恢复的应用").waitFor();
    await saveScreenshot(page, "app-blank-menu-empty-light");
    await openTabMenu(page, "a");
    await page.locator('[data-app-menu="blank"]').waitFor({ state: "detached" });
    await item(page, "more").hover();
    const uninstall = item(page, "uninstall");
    await uninstall.click();
    expect(await uninstall.textContent()).toBe("确认卸载？（不可恢复）");
    await saveScreenshot(page, "app-tab-menu-more-light");
    await tabMenu(page).locator(".zuvi-app-menu-header").hover();
    await item(page, "more").hover();
    expect(await uninstall.textContent()).toBe("卸载");
    await uninstall.click();
    await uninstall.click();
    await page.getByText("已卸载「计算器」").waitFor();
    expect(await daemonLog()).toContain("DELETE /ext/a");
    await page.locator('[data-pane-tab-id="plugin:a"]').waitFor({ state: "detached" });
    await page.close();
  });

  it("offers at most 30 resting apps, 29 and an expand row past that, and keeps the menu inside the window at a page zoom", async () => {
    const resting = Array.from({ length: 31 }, (_, i) => app(`r${String(i).padStart(2, "0")}`, `休眠应用 ${i}`, i % 2 ? "stopped" : "background"));
    await bed.fakes.control("daemon", "storage", { apps: [app("a", "计算器", "foreground"), ...resting, app("gone", "已禁用", "disabled")] });
    const page = await openWorkspace(["a"]);
    await page.locator('[data-pane-tab-id="plugin:a"]').waitFor();
    await page.getByRole("button", { name: "打开应用列表" }).click();
    const blank = page.locator('[data-app-menu="blank"]');
    await blank.waitFor();
    await expect.poll(() => blank.locator("[data-app-id]").count()).toBe(29);
    expect(await blank.locator('[data-action="expand"]').textContent()).toBe("更多 (2)▼");
    await blank.locator('[data-action="expand"]').click();
    await expect.poll(() => blank.locator("[data-app-id]").count()).toBe(31);
    expect(await blank.locator("[data-app-id]").evaluateAll((rows) => rows.map((row) => row.getAttribute("title")).slice(0, 2))).toEqual([
      "r00 · 后台运行",
      "r01 · 休眠",
    ]);
    // The expanded list lies over a backdrop that covers the rest of the window.
    expect(await page.evaluate(() => document.elementFromPoint(200, 400)?.classList.contains("zuvi-app-menu-backdrop"))).toBe(true);
    await saveScreenshot(page, "app-blank-menu-expanded-dark");
    await page.keyboard.press("Escape");
    await blank.waitFor({ state: "detached" });

    // A right click 2 px from the bottom-right corner at a page zoom of 1.17.
    await page.evaluate(() => (document.documentElement.style.zoom = "1.17"));
    await page.evaluate(() => {
      const tab = document.querySelector('[data-pane-tab-id="plugin:a"]')!;
      tab.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: innerWidth - 2, clientY: innerHeight - 2 }));
    });
    await expect.poll(() => tabMenu(page).evaluate((menu) => getComputedStyle(menu).visibility)).toBe("visible");
    const box = await tabMenu(page).evaluate((menu) => {
      const rect = menu.getBoundingClientRect();
      return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom, width: innerWidth, height: innerHeight };
    });
    // The box is measured in screen pixels: 8 px inside the right and bottom edges.
    expect(Math.round(box.right)).toBe(box.width - 8);
    expect(Math.round(box.bottom)).toBe(box.height - 8);
    expect(box.left).toBeGreaterThanOrEqual(8);
    expect(box.top).toBeGreaterThanOrEqual(8);
    await page.close();
  });

  it("updates an app in place: an install failure alone is a toast, both failing leave the pane's error, success refreshes once", async () => {
    const notes = { manifest: { id: "notes", name: "笔记", version: "0.2.0", ui: { entry: "index.html" } }, status: "foreground" };
    const page = await openWorkspace(["notes"]);
    const failInstall = () =>
      bed.fakes.control("daemon", "script", { method: "GET", path: "/ext/market/download/notes", times: 1, body: { ok: false, error: "下载失败" } });
    const update = async () => {
      await expect.poll(async () => (await openTabMenu(page, "notes"), item(page, "update").count()), { timeout: 8000 }).toBe(1);
      expect(await item(page, "update").textContent()).toBe("1更新到 0.3.0");
      await item(page, "update").click();
    };
    await bed.fakes.control("daemon", "storage", { apps: [notes] });
    await page.reload();
    await page.locator('[data-pane-tab-id="plugin:notes"]').waitFor();
    await page.evaluate(() => {
      (window as unknown as { refreshes: number }).refreshes = 0;
      window.addEventListener("zuvi.ext.tab.refresh", () => ((window as unknown as { refreshes: number }).refreshes += 1));
    });
    const refreshes = () => page.evaluate(() => (window as unknown as { refreshes: number }).refreshes);

    await failInstall();
    await update();
    await page.getByText("下载失败").waitFor();
    expect(await page.getByRole("alert").filter({ hasText: "应用未能恢复" }).count()).toBe(0);

    await failInstall();
    await bed.fakes.control("daemon", "script", { method: "POST", path: "/ext/notes/foreground", times: 1, body: { ok: false, error: "打不开" } });
    await update();
    await page.getByText("下载失败；应用未能恢复；打不开").waitFor();
    await page.getByRole("button", { name: "重试更新" }).click();
    await page.getByText("应用已更新到最新版本").waitFor();
    expect(await refreshes()).toBe(1);
    await page.close();
  });
});
