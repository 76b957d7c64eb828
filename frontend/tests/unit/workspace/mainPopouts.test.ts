import { describe, expect, it } from "vitest";
import { createMainPopouts } from "../../../src/workspace/popout/mainPopouts";
import { placeOnMonitors } from "../../../src/workspace/popout/popoutPlacement";
import { createPopoutRegistry, POPOUT_REGISTRY_KEY, type PopoutWindowEntry } from "../../../src/workspace/popout/popoutRegistry";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function harness(windows: PopoutWindowEntry[], options: { open?: string[]; openOk?: boolean; background?: string[] } = {}) {
  const store = new Map([[POPOUT_REGISTRY_KEY, JSON.stringify({ version: 2, windows })]]);
  const registry = createPopoutRegistry({ read: (key) => store.get(key) ?? null, write: (key, text) => store.set(key, text) });
  const log: unknown[][] = [];
  const main = createMainPopouts({
    registry,
    shell: {
      open: async (label, rect) => (log.push(["open", label, rect]), options.openOk !== false),
      move: (label, x, y) => log.push(["move", label, x, y]),
      grab: () => {},
      dock: (label) => log.push(["dock", label]),
      list: async () => options.open ?? [],
    },
    emit: (name, payload) => log.push([name, payload]),
    newLabel: () => "popout:new",
    onScreen: async (rect) => placeOnMonitors(rect, [{ x: 0, y: 0, width: 1920, height: 1080 }], null),
    windowRect: async () => ({ x: 10, y: 20, width: 1400, height: 900 }),
    paneBox: () => null,
    stripScreenRect: async () => null,
    removeRightTab: (tabId) => log.push(["removeRightTab", tabId]),
    openAppTab: (pluginId) => log.push(["openAppTab", pluginId]),
    backgroundEnabled: (pluginId) => (options.background ?? []).includes(pluginId),
    showInForeground: async (pluginId) => log.push(["foreground", pluginId]),
    hideToBackground: async (pluginId) => log.push(["background", pluginId]),
    stop: async (pluginId) => log.push(["stop", pluginId]),
    reloadApps: async () => void log.push(["reload"]),
    popOutFailed: () => log.push(["failed"]),
  });
  return { main, registry, log };
}

const win = (label: string, tabIds: string[], extra: Partial<PopoutWindowEntry> = {}): PopoutWindowEntry => ({ label, tabIds, activeTabId: tabIds[0]!, ...extra });

describe("the main window's popout handlers", () => {
  it("closing a tab sends its window the rest, or closes an emptied window; the app is stopped or backgrounded, then the list reloads", async () => {
    const h = harness([win("popout:1", ["plugin:a", "plugin:b"]), win("popout:2", ["plugin:c"])], { background: ["c"] });
    h.main.handlers["zuvi-popout:close-tab"]!({ label: "popout:1", tabId: "plugin:a" });
    h.main.handlers["zuvi-popout:close-tab"]!({ label: "popout:2", tabId: "plugin:c" });
    await settle();
    expect(h.log).toEqual([
      ["zuvi-popout:window-state", { label: "popout:1", tabIds: ["plugin:b"], activeTabId: "plugin:b" }],
      ["stop", "a"],
      ["dock", "popout:2"],
      ["background", "c"],
      ["reload"],
      ["reload"],
    ]);
  });

  it("closing a window drops it and sends away each of its apps; an unknown one is only closed", async () => {
    const h = harness([win("popout:1", ["plugin:a", "plugin:b"])]);
    h.main.handlers["zuvi-popout:close-window"]!({ label: "popout:gone" });
    h.main.handlers["zuvi-popout:close-window"]!({ label: "popout:1" });
    await settle();
    expect(h.log).toEqual([["dock", "popout:gone"], ["dock", "popout:1"], ["stop", "a"], ["stop", "b"], ["reload"]]);
    expect(h.registry.list()).toEqual([]);
  });

  it("a tab moved home leaves the registry, closes its emptied window and opens on the right; a reorder must keep the tabs", async () => {
    const h = harness([win("popout:1", ["plugin:a"]), win("popout:2", ["plugin:b", "plugin:c"])]);
    h.main.handlers["zuvi-popout:move-tab"]!({ tabId: "plugin:a", fromLabel: "popout:1", toLabel: "main", index: null });
    expect(h.log).toEqual([["dock", "popout:1"], ["foreground", "a"], ["openAppTab", "a"]]);
    h.log.length = 0;
    h.main.handlers["zuvi-popout:reorder"]!({ label: "popout:2", tabIds: ["plugin:c", "plugin:zz"] });
    h.main.handlers["zuvi-popout:reorder"]!({ label: "popout:2", tabIds: ["plugin:c", "plugin:b"] });
    expect(h.log).toEqual([["zuvi-popout:window-state", { label: "popout:2", tabIds: ["plugin:c", "plugin:b"], activeTabId: "plugin:b" }]]);
  });

  it("a tear-off from main takes the tab off the strip and puts a torn rect off every screen back on one", async () => {
    const h = harness([]);
    h.main.handlers["zuvi-popout:tear-off"]!({ tabId: "plugin:a", fromLabel: "main", newLabel: "popout:t", rect: { x: 5000, y: 10, width: 720, height: 640 } });
    await settle();
    expect(h.log).toEqual([
      ["removeRightTab", "plugin:a"],
      ["move", "popout:t", 600, 220],
      ["zuvi-popout:window-state", { label: "popout:t", tabIds: ["plugin:a"], activeTabId: "plugin:a" }],
      ["foreground", "a"],
    ]);
    expect(h.registry.window("popout:t")).toMatchObject({ x: 600, y: 220, width: 720, height: 640 });
  });

  it.each([
    ["open: the popout is asked to focus the tab", ["popout:1"], [["zuvi-popout:focus", { label: "popout:1", tabId: "plugin:a" }]]],
    ["not open: the tab comes home", [], [["dock", "popout:1"], ["openAppTab", "a"]]],
  ])("a focus request for a tab in a popout that is %s", async (_name, open, expected) => {
    const h = harness([win("popout:1", ["plugin:a"])], { open });
    expect(h.main.focusPopoutTab("a")).toBe(true);
    expect(h.main.focusPopoutTab("zz")).toBe(false);
    await settle();
    expect(h.log).toEqual(expected);
  });

  it("restores every closed registry window at its place (defaults beside the main window), and pops out from the menu or says it failed", async () => {
    const h = harness([win("popout:open", ["plugin:a"]), win("popout:1", ["plugin:b"], { x: 50, y: 60, width: 700, height: 500 }), win("popout:2", ["plugin:c"])], {
      open: ["popout:open"],
    });
    await h.main.restore();
    expect(h.log).toEqual([
      ["open", "popout:1", { x: 50, y: 60, width: 700, height: 500 }],
      ["open", "popout:2", { x: 130, y: 140, width: 720, height: 640 }],
    ]);
    h.log.length = 0;
    expect(await h.main.popOut("plugin:d")).toBe(true);
    expect(h.log[0]).toEqual(["open", "popout:new", { x: 250, y: 180, width: 720, height: 640 }]);
    expect(h.registry.windowOfTab("plugin:d")?.label).toBe("popout:new");

    const failing = harness([], { openOk: false });
    expect(await failing.main.popOut("plugin:d")).toBe(false);
    expect(failing.log.at(-1)).toEqual(["failed"]);
  });
});
