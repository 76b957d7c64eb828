import { describe, expect, it } from "vitest";
import { defaultGroups, readBuiltinPaneRequest, readStoredGroups, withAppTab, withTabMoved, type PaneGroups } from "../../../src/workspace/appPane/paneTabs";
import { availableWidth, createTextMeasurer, layoutButtonsOverlap, layoutStrip, tabWidth } from "../../../src/workspace/appPane/stripOverflow";

const plugin = (id: string) => ({ id: `plugin:${id}`, kind: "plugin", title: id, pluginId: id });

describe("stored pane groups", () => {
  it.each<[string, string | null, (groups: PaneGroups) => void]>([
    [
      "two left chat tabs, the second active, become one active main chat tab with its title and session",
      JSON.stringify({
        left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "A" }, { id: "zuvi-chat:2", kind: "chat", title: "B", sessionId: "s2" }], activeTabId: "zuvi-chat:2" },
        right: { tabs: [], activeTabId: "" },
      }),
      (groups) => {
        expect(groups.left.tabs).toEqual([{ id: "zuvi-chat", kind: "chat", title: "B", sessionId: "s2" }]);
        expect(groups.left.activeTabId).toBe("zuvi-chat");
      },
    ],
    [
      "a right-side chat or history tab is dropped; one app on both sides is kept once, on the left",
      JSON.stringify({
        left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "Zuvi 对话" }, plugin("a")], activeTabId: "zuvi-chat" },
        right: { tabs: [{ id: "zuvi-chat:9", kind: "chat", title: "x" }, { id: "zuvi-history", kind: "history", title: "h" }, plugin("a"), plugin("b")], activeTabId: "plugin:a" },
      }),
      (groups) => {
        expect(groups.left.tabs.map((tab) => tab.id)).toEqual(["zuvi-chat", "plugin:a"]);
        expect(groups.right).toEqual({ tabs: [plugin("b")], activeTabId: "plugin:b" });
      },
    ],
    ["a side without its fields", JSON.stringify({ left: 1 }), (groups) => expect(groups).toEqual(defaultGroups())],
    ["unparsable text", "{oops", (groups) => expect(groups).toEqual(defaultGroups())],
    ["nothing stored", null, (groups) => expect(groups).toEqual(defaultGroups())],
    [
      "unknown built-in panes and kinds are dropped, the friends pane kept",
      JSON.stringify({
        left: { tabs: [], activeTabId: "" },
        right: { tabs: [{ id: "builtin:x", kind: "builtin", builtinId: "x", title: "" }, { id: "builtin:friends", kind: "builtin", builtinId: "friends", title: "" }, { id: "q", kind: "weird" }], activeTabId: "" },
      }),
      (groups) => {
        expect(groups.left.tabs[0]).toMatchObject({ id: "zuvi-chat", title: "Zuvi 对话" });
        expect(groups.right.tabs.map((tab) => tab.id)).toEqual(["builtin:friends"]);
      },
    ],
  ])("%s", (_name, stored, check) => check(readStoredGroups(stored)));

  it("opens an app's tab on the right, taking it off the left, and moves tabs without changing the active one", () => {
    const start: PaneGroups = { left: { tabs: [{ id: "zuvi-chat", kind: "chat", title: "c" }, plugin("a") as never], activeTabId: "zuvi-chat" }, right: { tabs: [plugin("b") as never], activeTabId: "plugin:b" } };
    const opened = withAppTab(start, "a", "A");
    expect(opened.left.tabs.map((tab) => tab.id)).toEqual(["zuvi-chat"]);
    expect(opened.right.tabs.map((tab) => tab.id)).toEqual(["plugin:b", "plugin:a"]);
    expect(opened.right.activeTabId).toBe("plugin:a");
    const moved = withTabMoved(opened, "plugin:a", 0);
    expect(moved.right.tabs.map((tab) => tab.id)).toEqual(["plugin:a", "plugin:b"]);
    expect(moved.right.activeTabId).toBe("plugin:a");
    expect(withTabMoved(opened, "plugin:b", 99).right.tabs.map((tab) => tab.id)).toEqual(["plugin:a", "plugin:b"]);
  });
});

describe("built-in pane requests", () => {
  it.each([
    [{ action: "friends", extra: 1 }, null],
    [{ action: "friends", peerId: "0123" }, null],
    [{ action: "friends", peerId: 42 }, null],
    [{ action: "nope" }, null],
    ["friends", null],
    [{ action: "friends" }, { action: "friends" }],
    [{ action: "friends", peerId: "42" }, { action: "friends", peerId: "42" }],
  ])("%j → %j", (detail, expected) => expect(readBuiltinPaneRequest(detail)).toEqual(expected));
});

describe("strip overflow", () => {
  it("keeps the active tab shown when it is the last of twenty in a narrow strip", () => {
    const widths = Array.from({ length: 20 }, () => tabWidth({ textWidth: 40, closable: false, updating: false }));
    const { visible, hidden } = layoutStrip(widths, 19, availableWidth(500, 0));
    expect(visible.at(-1)).toBe(19);
    expect(visible[0]).toBe(0);
    expect(hidden.length).toBe(20 - visible.length);
    expect(hidden).not.toContain(19);
  });

  it("shows all tabs that fit and at least the first one", () => {
    expect(layoutStrip([100, 100], 1, 204).hidden).toEqual([]);
    expect(layoutStrip([500, 100], 0, 100).visible).toEqual([0]);
  });

  it("measures tabs: closable 15 px, updating 16 px wider, titles capped at 240 px, at least 56 px", () => {
    const plain = tabWidth({ textWidth: 50.2, closable: false, updating: false });
    expect(plain).toBe(2 + 10 + 18 + 4 + 51 + 1);
    expect(tabWidth({ textWidth: 50.2, closable: false, updating: true }) - plain).toBe(16);
    expect(tabWidth({ textWidth: 50.2, closable: true, updating: false }) - plain).toBe(15);
    expect(tabWidth({ textWidth: 999, closable: false, updating: false })).toBe(2 + 10 + 18 + 4 + 240 + 1);
    expect(tabWidth({ textWidth: 0, closable: false, updating: false })).toBe(57);
  });

  it("takes the layout buttons' overlap from the room: 30 px into the strip cost 38 px", () => {
    const strip = { left: 0, right: 600, top: 0, bottom: 34 };
    expect(layoutButtonsOverlap(strip, { left: 570, right: 640, top: 4, bottom: 30 })).toBe(38);
    expect(layoutButtonsOverlap(strip, { left: 570, right: 640, top: 40, bottom: 60 })).toBe(0);
    expect(layoutButtonsOverlap(strip, null)).toBe(0);
    expect(availableWidth(600, 38)).toBe(600 - 16 - 40 - 38 - 15);
  });

  it("measures text once per font and text, 13 px a character without a canvas", () => {
    let calls = 0;
    const measured = createTextMeasurer(() => (calls += 1, 10));
    expect(measured("A", "x")).toBe(10);
    measured("A", "x");
    measured("B", "x");
    expect(calls).toBe(2);
    expect(createTextMeasurer(null)("A", "好友x")).toBe(39);
  });
});
