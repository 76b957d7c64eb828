import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import type { InstalledApp } from "../../../src/apps";
import { createAppPaneController } from "../../../src/workspace/appPane/appPaneController";
import { createAppMenuController, MENU_TEXTS, REFRESH_EVENT } from "../../../src/workspace/appMenus/appMenuController";
import { blankMenuRows, browserSafeUrl, closeTargets, tipAuthorName, updateFailureText } from "../../../src/workspace/appMenus/menuRules";
import type { AppMenuServices } from "../../../src/workspace/seams";

const app = (id: string, status: InstalledApp["status"] = "foreground"): InstalledApp => ({ manifest: { id, name: `App ${id}`, ui: { entry: "index.html" } }, status });
const tab = (id: string) => ({ id: `plugin:${id}`, kind: "plugin" as const, title: id, pluginId: id });

describe("menu rules", () => {
  it("counts the app tabs left of, right of and other than an app, skipping built-in tabs", () => {
    const tabs = [tab("a"), { id: "builtin:friends", kind: "builtin" as const, title: "AI 好友", builtinId: "friends" }, tab("b"), tab("c")];
    expect(closeTargets(tabs, "a")).toEqual({ left: [], right: ["b", "c"], others: ["b", "c"] });
    expect(closeTargets(tabs, "b")).toEqual({ left: ["a"], right: ["c"], others: ["a", "c"] });
  });

  it.each([
    [31, false, 29, 2],
    [31, true, 31, 0],
    [30, false, 30, 0],
    [0, false, 0, 0],
  ])("%i candidates (expanded %s) show %i rows and hide %i", (count, expanded, rows, hidden) => {
    const view = blankMenuRows(Array.from({ length: count }, (_, i) => i), expanded);
    expect([view.rows.length, view.hidden]).toEqual([rows, hidden]);
  });

  it.each([
    ["http://app-a.localhost:4100/ext/a/ui/index.html", true],
    ["https://example.com/x", true],
    ["file:///x", false],
    ["javascript:x", false],
    ["not a url", false],
  ])("hands %s to the browser: %s", (address, safe) => {
    expect(browserSafeUrl(address) !== null).toBe(safe);
  });

  it("joins the update failure's parts with the empty ones left out, and names the tip's author", () => {
    expect(updateFailureText("下载失败", false, "打不开")).toBe("下载失败；应用未能恢复；打不开");
    expect(updateFailureText("", true, "打不开")).toBe("更新已完成，重新打开失败；打不开");
    expect([tipAuthorName("  Ann ", "App"), tipAuthorName({ name: "Bo" }, "App"), tipAuthorName(" ", "App")]).toEqual(["Ann", "Bo", "App"]);
  });
});

function setup(options: { uninstalled?: boolean; uiUrl?: (id: string) => string; list?: InstalledApp[]; services?: Partial<AppMenuServices>; foreground?: (id: string) => Promise<unknown> } = {}) {
  const list = options.list ?? [app("a"), app("b"), app("c")];
  const calls: string[] = [];
  const toasts: [string, string][] = [];
  const events: [string, unknown][] = [];
  const stored = new Map<string, string>();
  stored.set(
    "zuvi_agent_split_pane_groups",
    JSON.stringify({ left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }], activeTabId: "zuvi-chat" }, right: { tabs: list.map((one) => tab(one.manifest.id)), activeTabId: "plugin:a" } }),
  );
  let paneOpen = true;
  const lifecycle = (step: string) => async (id: string) => {
    calls.push(`${step} ${id}`);
    return true;
  };
  const services: AppMenuServices = {
    isFavorite: () => false,
    toggleFavorite: async () => {},
    canTip: () => true,
    loadSourceInfo: async () => {},
    hasLocalSource: () => false,
    revealSource: async () => ({ ok: true, via: "daemon" }),
    updateFor: () => ({ localVersion: "1.0.0", latestVersion: "1.1.0" }),
    installUpdate: async (id) => (calls.push(`install ${id}`), { ok: true }),
    installDependencies: async () => ({ success: true, data: { failed: [] } }),
    mobilePreviewOn: () => false,
    toggleMobilePreview: () => {},
    createAccessCheck: () => ({ open: () => {}, close: () => {}, invalidate: () => {}, dispose: () => {} }),
    managesApp: () => false,
    ...options.services,
  };
  return createRoot((dispose) => {
    const pane = createAppPaneController({
      listPluginsOrThrow: async () => list,
      getPlugin: async () => null,
      showPluginInForeground: lifecycle("foreground"),
      hidePluginToBackground: lifecycle("background"),
      stopPlugin: lifecycle("stop"),
      readStored: (key) => stored.get(key) ?? null,
      writeStored: (key, text) => stored.set(key, text),
      setPaneOpen: (open) => (paneOpen = open),
      isPaneOpen: () => paneOpen,
      revealPane: () => {},
      focusPopoutTab: () => false,
      showMobilePreview: () => {},
      setTimeout: () => 0,
      clearTimeout: () => {},
    });
    const menus = createAppMenuController({
      pane,
      services,
      showInForeground: options.foreground ?? lifecycle("foreground"),
      hideToBackground: lifecycle("background"),
      stop: lifecycle("stop"),
      disable: lifecycle("disable"),
      uninstall: async (id) => (calls.push(`uninstall ${id}`), options.uninstalled ?? true),
      uiUrl: options.uiUrl ?? ((id) => `http://${id}.localhost/ext/${id}/ui/index.html`),
      openUrl: async (url) => (calls.push(`open ${url}`), true),
      popOut: async (tabId) => calls.push(`popout ${tabId}`),
      toast: (text, level) => toasts.push([text, level]),
      dispatch: (name, detail) => events.push([name, detail]),
      mounted: () => true,
    });
    return { pane, menus, calls, toasts, events, paneOpen: () => paneOpen, dispose };
  });
}

const rightIds = (bed: ReturnType<typeof setup>) => bed.pane.groups().right.tabs.map((one) => one.pluginId);

describe("the tab menu's actions", () => {
  it("closes the menu first; close-left at 0 does nothing, close-others closes the others one after the other", async () => {
    const bed = setup();
    await bed.pane.reloadApps();
    bed.menus.openTabMenu(tab("a"), 10, 10);
    expect(bed.menus.tabFacts("a").counts).toEqual({ left: 0, right: 2, others: 2 });
    bed.menus.run("close-left");
    expect(bed.menus.menu()).toBeNull();
    await vi.waitFor(() => expect(rightIds(bed)).toEqual(["a", "b", "c"]));

    bed.menus.openTabMenu(tab("b"), 10, 10);
    expect(bed.menus.tabFacts("b").counts).toEqual({ left: 1, right: 1, others: 2 });
    bed.menus.run("close-others");
    await vi.waitFor(() => expect(bed.calls.filter((call) => call.startsWith("stop"))).toEqual(["stop a", "stop c"]));
    expect(rightIds(bed)).toEqual(["b"]);
    bed.dispose();
  });

  it("a right click on a non-app tab only closes the open menu; an account change forgets it", () => {
    const bed = setup();
    bed.menus.openBlankMenu(5, 5);
    bed.menus.openTabMenu({ id: "builtin:friends", kind: "builtin", title: "AI 好友", builtinId: "friends" }, 1, 1);
    expect(bed.menus.menu()).toBeNull();
    bed.menus.openTabMenu(tab("a"), 1, 1);
    bed.menus.accountChanged("refreshed");
    expect(bed.menus.menu()?.mode).toBe("tab");
    bed.menus.accountChanged("changed");
    expect(bed.menus.menu()).toBeNull();
    bed.dispose();
  });

  it("uninstalls: the tab goes and the pane closes with the last one; open-in-browser refuses a non-web address", async () => {
    const bed = setup({ list: [app("a")] });
    await bed.pane.reloadApps();
    bed.menus.openTabMenu(tab("a"), 1, 1);
    bed.menus.run("uninstall");
    await vi.waitFor(() => expect(bed.toasts).toContainEqual([MENU_TEXTS.uninstalled("App a"), "success"]));
    expect([rightIds(bed), bed.paneOpen()]).toEqual([[], false]);

    bed.dispose();

    const refused = setup({ list: [app("a")], uninstalled: false });
    await refused.pane.reloadApps();
    refused.menus.openTabMenu(tab("a"), 1, 1);
    refused.menus.run("uninstall");
    await vi.waitFor(() => expect(refused.toasts).toEqual([[MENU_TEXTS.uninstallFailed, "error"]]));
    expect(rightIds(refused)).toEqual(["a"]);
    refused.dispose();

    for (const address of ["file:///x", "javascript:x"]) {
      const unsafe = setup({ uiUrl: () => address });
      unsafe.menus.openTabMenu(tab("a"), 1, 1);
      unsafe.menus.run("open-in-browser");
      await vi.waitFor(() => expect(unsafe.toasts).toEqual([[MENU_TEXTS.unsafeAddress, "error"]]));
      expect(unsafe.calls.filter((call) => call.startsWith("open"))).toEqual([]);
      unsafe.dispose();
    }
  });

  it.each([
    ["failed", null, [[MENU_TEXTS.depsFailed, "error"]]],
    ["two failed entries", { success: true, data: { failed: ["x", "y"] } }, [[MENU_TEXTS.depsPartly(2), "error"]]],
    ["all installed", { success: true, data: { failed: [] } }, []],
  ])("update-deps, %s: its toasts, then the refresh event", async (_name, answer, toasts) => {
    const bed = setup({ services: { installDependencies: async () => answer } });
    bed.menus.openTabMenu(tab("a"), 1, 1);
    bed.menus.run("update-deps");
    await vi.waitFor(() => expect(bed.events).toEqual([[REFRESH_EVENT, { pluginId: "a" }]]));
    expect(bed.toasts).toEqual(toasts);
    bed.dispose();
  });
});

describe("the in-place update", () => {
  const failingForeground = async () => {
    throw new Error("打不开");
  };
  it.each([
    ["succeeds", { ok: true }, undefined, { toasts: [[MENU_TEXTS.updated, "success"]], refresh: 1, error: null }],
    ["install fails, reopen works", { ok: false, error: "下载失败" }, undefined, { toasts: [["下载失败", "error"]], refresh: 0, error: null }],
    ["both fail", { ok: false, error: "下载失败" }, failingForeground, { toasts: [], refresh: 0, error: "下载失败；应用未能恢复；打不开" }],
  ] as const)("%s", async (_name, outcome, foreground, expected) => {
    const bed = setup({ services: { installUpdate: async () => outcome }, ...(foreground ? { foreground } : {}) });
    await bed.pane.reloadApps();
    await bed.menus.updateInPlace("a");
    expect(bed.toasts).toEqual(expected.toasts);
    expect(bed.events.filter(([name]) => name === REFRESH_EVENT)).toHaveLength(expected.refresh);
    expect(bed.pane.phaseOf("a")?.error ?? null).toBe(expected.error);
    expect(bed.pane.phaseOf("a")?.phase ?? null).toBe(expected.error ? "error" : null);
    expect(rightIds(bed)).toContain("a");
    bed.dispose();
  });

  it("runs one update at a time across all apps", async () => {
    let finish: (value: { ok: boolean }) => void = () => {};
    const installs: string[] = [];
    const bed = setup({ services: { installUpdate: (id) => (installs.push(id), new Promise((resolve) => (finish = resolve))) } });
    await bed.pane.reloadApps();
    const first = bed.menus.updateInPlace("a");
    await bed.menus.updateInPlace("b");
    expect(bed.menus.tabFacts("a").updating).toBe(true);
    finish({ ok: true });
    await first;
    expect(installs).toEqual(["a"]);
    bed.dispose();
  });
});
