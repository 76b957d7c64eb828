// Popout windows of app tabs on the app build, with the fake shell playing every window: a tab
// torn off the main window's strip opens a popout page showing the app; closing that page ends
// the app and empties the registry; a reload of the main window restores its popouts; a popout
// told it holds nothing closes; an unanswered popout stops asking after 15 s.
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { FAKE_SHELL_BRIDGE } from "../support/fakeServices";
import { IN_WEBKIT, saveScreenshot, useTestBed, WORKSPACE_FRAME } from "./support/browser";
import { installFakeShellWindows, type FakeShellWindows } from "./support/fakeShellWindows";

const REGISTRY_KEY = "zuvi_popout_registry";
const calc = { manifest: { id: "calc", name: "计算器", version: "1.0.0", ui: { entry: "index.html" } }, status: "foreground" };
const groupsWith = (ids: string[]) =>
  JSON.stringify({
    left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" },
    right: { tabs: ids.map((id) => ({ id: `plugin:${id}`, kind: "plugin", title: id, pluginId: id })), activeTabId: ids.length ? `plugin:${ids[0]}` : "" },
  });

// Chromium only: the shell is played by Playwright's browser context.
describe.skipIf(IN_WEBKIT)("popout windows with the fake shell", () => {
  const bed = useTestBed({ serve: "app", services: ["engine", "daemon"], signedIn: true });
  let shell: FakeShellWindows;

  beforeAll(async () => {
    const context = bed.browser.context;
    await context.addInitScript((answers) => {
      localStorage.setItem("zuvi:startup-splash-seen", "1");
      (window as unknown as { __ZUVI_FAKE_SHELL_PRESET__: unknown }).__ZUVI_FAKE_SHELL_PRESET__ = { answers };
    }, bed.serviceShellAnswers());
    await context.addInitScript({ path: FAKE_SHELL_BRIDGE });
    shell = await installFakeShellWindows(context, bed.server.url, { x: 0, y: 0, width: 1400, height: 860 });
    await bed.fakes.control("daemon", "storage", { apps: [calc] });
  });

  async function openMain(groups: string, registry: unknown = null): Promise<Page> {
    const page = await bed.newPage();
    page.setDefaultTimeout(10_000);
    await page.setViewportSize({ width: 1400, height: 860 });
    await page.goto(`${bed.server.url}/index.html?blank=1`);
    await page.evaluate(
      ([text, key, stored]) => {
        localStorage.setItem("zuvi_ext_right_pane_open", "true");
        localStorage.setItem("zuvi:agent-sidebar-docked", "true");
        localStorage.setItem("zuvi_agent_split_pane_groups", text);
        if (stored === null) localStorage.removeItem(key);
        else localStorage.setItem(key, JSON.stringify(stored));
      },
      [groups, REGISTRY_KEY, registry] as const,
    );
    shell.adopt("main", page);
    await page.goto(`${bed.server.url}/`);
    await page.locator(WORKSPACE_FRAME).waitFor();
    return page;
  }
  const registryOf = async (page: Page) => JSON.parse((await page.evaluate((key) => localStorage.getItem(key), REGISTRY_KEY)) ?? "null");
  const daemonLog = async () => (await bed.fakes.requests("daemon")).map((request) => `${request.method} ${request.path}`);
  async function popoutPage(): Promise<Page> {
    await expect.poll(() => shell.popouts().length, { timeout: 10_000 }).toBe(1);
    return shell.page(shell.popouts()[0]!)!;
  }

  it("a popout nobody answers asks every 500 ms for 15 s, then stops and still says it is connecting", async () => {
    const page = await bed.newPage();
    await page.clock.install();
    shell.adopt("popout:lonely", page);
    await page.goto(`${bed.server.url}/index.html?popout-window=${encodeURIComponent("popout:lonely")}`);
    await page.getByText("连接主窗…").waitFor();
    const queries = () =>
      page.evaluate(
        () =>
          (window as unknown as { __ZUVI_FAKE_SHELL__: { calls: Array<{ kind: string; name?: string }> } }).__ZUVI_FAKE_SHELL__.calls.filter(
            (call) => call.kind === "emit" && call.name === "zuvi-popout:boot-query",
          ).length,
      );
    await page.clock.runFor(16_000);
    const asked = await queries();
    expect(asked).toBeGreaterThanOrEqual(30);
    expect(asked).toBeLessThanOrEqual(31);
    await page.clock.runFor(5_000);
    expect(await queries()).toBe(asked);
    expect(await page.getByText("连接主窗…").isVisible()).toBe(true);
    await page.close();
    await expect.poll(() => shell.popouts()).toEqual([]);
  });

  it("a tab dragged below the strip opens a popout showing the app; closing that window stops the app and empties the registry", async () => {
    const main = await openMain(groupsWith(["calc"]));
    const tab = main.locator('[data-pane-tab-id="plugin:calc"]');
    await tab.waitFor();
    const box = (await tab.boundingBox())!;
    const stripTop = (await main.locator(".zuvi-pane-strip").boundingBox())!.y;
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await main.mouse.move(x, y);
    await main.mouse.down();
    await main.mouse.move(x + 2, y + 30, { steps: 3 });
    await main.mouse.move(x + 4, y + 100, { steps: 4 });
    await main.mouse.up();

    const popout = await popoutPage();
    const label = shell.popouts()[0]!;
    expect(label).toMatch(/^popout:w[0-9a-z]+$/);
    await popout.locator('[data-app-host="calc"]').waitFor();
    await popout.locator('[data-popout-tab-id="plugin:calc"]').getByText("计算器").waitFor();
    await tab.waitFor({ state: "detached" });
    expect((await registryOf(main)).windows).toEqual([expect.objectContaining({ label, tabIds: ["plugin:calc"], activeTabId: "plugin:calc" })]);
    // The torn window follows the pointer, holding it where the tab was held in the strip.
    const rect = shell.rect(label)!;
    expect(rect.width).toBeGreaterThanOrEqual(480);
    // (Headless Chromium's screen coordinates sit a few pixels off its client ones.)
    expect(Math.abs(rect.y - (stripTop + 100))).toBeLessThanOrEqual(16);
    await saveScreenshot(main, "popout-main-after-tear-off");
    await saveScreenshot(popout, "popout-window");

    await bed.fakes.control("daemon", "requests", undefined, "DELETE");
    await popout.close();
    await expect.poll(daemonLog).toContain("POST /ext/calc/stop");
    await expect.poll(async () => (await registryOf(main)).windows).toEqual([]);
    await main.close();
  });

  it("a reload of the main window re-creates its popouts at their places, and a popout told it holds nothing closes", async () => {
    const saved = { label: "popout:wsaved", tabIds: ["plugin:calc"], activeTabId: "plugin:calc", x: 300, y: 200, width: 700, height: 500 };
    const main = await openMain(groupsWith([]), { version: 2, windows: [saved] });
    const popout = await popoutPage();
    expect(shell.popouts()).toEqual(["popout:wsaved"]);
    expect(shell.rect("popout:wsaved")).toEqual({ x: 300, y: 200, width: 700, height: 500 });
    await popout.locator('[data-app-host="calc"]').waitFor();
    // The main window never shows the tab a popout holds.
    expect(await main.locator('[data-pane-tab-id="plugin:calc"]').count()).toBe(0);

    // A theme chosen in another window reaches the popout through the settings cache.
    const base = () => popout.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--ma-base").trim());
    const before = await base();
    await main.evaluate(() => localStorage.setItem("zuvi:agent-settings", JSON.stringify({ display: { theme: "aurora-purple" } })));
    await expect.poll(base).not.toBe(before);
    await main.evaluate(() => localStorage.setItem("zuvi.theme.preference", "light"));
    await expect.poll(() => popout.evaluate(() => document.documentElement.getAttribute("data-zuvi-theme"))).toBe("light");
    await saveScreenshot(popout, "popout-window-light");

    await main.reload();
    await main.locator(WORKSPACE_FRAME).waitFor();
    await main.waitForTimeout(500);
    expect(shell.popouts()).toEqual(["popout:wsaved"]); // open already: not made twice
    expect(shell.commands.filter((command) => command.cmd === "desktop_popout_tab" && command.args.label === "popout:wsaved")).toHaveLength(1);

    await shell.emit("zuvi-popout:window-state", { label: "popout:wsaved", tabIds: [], activeTabId: null });
    await expect.poll(() => popout.isClosed()).toBe(true);
    await main.close();
  });
});
