import { describe, expect, it } from "vitest";
import { createPopoutRegistry, parseRegistry, POPOUT_REGISTRY_KEY } from "../../../src/workspace/popout/popoutRegistry";
import { newPopoutLabel, popoutRoute } from "../../../src/workspace/popout/popoutEvents";

function memoryRegistry(initial?: unknown) {
  const store = new Map<string, string>();
  if (initial !== undefined) store.set(POPOUT_REGISTRY_KEY, JSON.stringify(initial));
  const registry = createPopoutRegistry({ read: (key) => store.get(key) ?? null, write: (key, text) => store.set(key, text) });
  return { registry, stored: () => JSON.parse(store.get(POPOUT_REGISTRY_KEY) ?? "null") };
}

describe("popout registry: reading", () => {
  it.each([
    [
      "the older list form gives a window per entry, geometry kept",
      [
        { tabId: "plugin:a", label: "popout:1", x: 10, y: 20, width: 700, height: 500 },
        { tabId: "plugin:b", label: "popout:2", x: 5, y: 6, width: 480, height: 360 },
        { tabId: "plugin:c", label: "main" },
      ],
      [
        { label: "popout:1", tabIds: ["plugin:a"], activeTabId: "plugin:a", x: 10, y: 20, width: 700, height: 500 },
        { label: "popout:2", tabIds: ["plugin:b"], activeTabId: "plugin:b", x: 5, y: 6, width: 480, height: 360 },
      ],
    ],
    [
      "a tab in two windows stays in the first; an emptied window goes; the active tab is a member",
      {
        version: 2,
        windows: [
          { label: "popout:1", tabIds: ["plugin:a", "plugin:b"], activeTabId: "plugin:zz" },
          { label: "popout:2", tabIds: ["plugin:a"], activeTabId: "plugin:a" },
          { label: "popout:3", tabIds: ["plugin:b", "plugin:c"], activeTabId: "plugin:b", x: "far" },
        ],
      },
      [
        { label: "popout:1", tabIds: ["plugin:a", "plugin:b"], activeTabId: "plugin:a" },
        { label: "popout:3", tabIds: ["plugin:c"], activeTabId: "plugin:c" },
      ],
    ],
    ["unreadable text is empty", "{", []],
  ])("%s", (_name, stored, expected) => {
    const text = typeof stored === "string" ? stored : JSON.stringify(stored);
    expect(parseRegistry(text).windows).toEqual(expected);
  });
});

describe("popout registry: changes", () => {
  it.each([
    ["the active tab leaves: the tab now at its index", ["plugin:a", "plugin:b", "plugin:c"], "plugin:b", "plugin:b", "plugin:c"],
    ["the active last tab leaves: the last one", ["plugin:a", "plugin:b", "plugin:c"], "plugin:c", "plugin:c", "plugin:b"],
    ["another tab leaves: the active one stays", ["plugin:a", "plugin:b"], "plugin:b", "plugin:a", "plugin:b"],
  ])("%s", (_name, tabIds, active, removed, expectedActive) => {
    const { registry } = memoryRegistry({ version: 2, windows: [{ label: "popout:1", tabIds, activeTabId: active }] });
    expect(registry.removeTab(removed)).toEqual([]);
    expect(registry.window("popout:1")?.activeTabId).toBe(expectedActive);
  });

  it("removing a window's only tab answers its label and drops it; assigning moves a tab and writes version 2", () => {
    const { registry, stored } = memoryRegistry([{ tabId: "plugin:a", label: "popout:1" }]);
    const before = registry.version();
    registry.assignTab("plugin:b", "popout:1", 0);
    registry.assignTab("plugin:c", "popout:2", null, { x: 1, y: 2, width: 720, height: 640 });
    registry.assignTab("plugin:a", "popout:2", 99);
    expect(registry.version()).toBeGreaterThan(before);
    expect(stored()).toEqual({
      version: 2,
      windows: [
        { label: "popout:1", tabIds: ["plugin:b"], activeTabId: "plugin:b" },
        { label: "popout:2", tabIds: ["plugin:c", "plugin:a"], activeTabId: "plugin:a", x: 1, y: 2, width: 720, height: 640 },
      ],
    });
    expect(registry.removeTab("plugin:b")).toEqual(["popout:1"]);
    expect(registry.list().map((entry) => entry.label)).toEqual(["popout:2"]);
    registry.setActiveTab("popout:2", "plugin:zz");
    registry.mergeGeometry("popout:2", { x: 50 });
    expect(registry.window("popout:2")).toMatchObject({ activeTabId: "plugin:a", x: 50, y: 2 });
  });

  it("labels and routes", () => {
    expect(newPopoutLabel(1_700_000_000_000, 0.999)).toBe(`popout:w${(1_700_000_000_000).toString(36)}z`);
    expect(popoutRoute("popout:w1")).toBe("?popout-window=popout%3Aw1");
  });
});
