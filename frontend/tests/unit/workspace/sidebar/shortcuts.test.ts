import { describe, expect, it } from "vitest";
import { matchShortcut, shortcutChords, shortcutLabel, type KeyLike } from "../../../../src/workspace/sidebar/shortcuts";

const key = (spec: Partial<KeyLike> & { key: string }): KeyLike => ({
  ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, repeat: false, isComposing: false, ...spec,
});

describe("workspace shortcut table", () => {
  it.each([
    ["linux", key({ key: "b", ctrlKey: true }), "layout.toggleSidebar"],
    ["linux", key({ key: "B", ctrlKey: true, shiftKey: true }), "layout.toggleRightPane"],
    ["linux", key({ key: "B", ctrlKey: true, shiftKey: true, altKey: true }), "layout.toggleFloating"],
    ["linux", key({ key: "b", ctrlKey: true, metaKey: true }), null],
    ["linux", key({ key: "b", metaKey: true }), null],
    ["linux", key({ key: "b" }), null],
    ["windows", key({ key: "ArrowLeft", altKey: true }), "nav.back"],
    ["windows", key({ key: "ArrowRight", altKey: true }), "nav.forward"],
    ["windows", key({ key: "[", ctrlKey: true }), null],
    ["macos", key({ key: "[", metaKey: true }), "nav.back"],
    ["macos", key({ key: "ArrowLeft", altKey: true }), null],
    ["macos", key({ key: "b", ctrlKey: true }), null],
    // Option turns B into another character on macOS; the physical key still counts.
    ["macos", key({ key: "ı", code: "KeyB", metaKey: true, shiftKey: true, altKey: true }), "layout.toggleFloating"],
    ["linux", key({ key: "n", ctrlKey: true }), "session.new"],
    ["linux", key({ key: ",", ctrlKey: true }), "layout.settings"],
    ["linux", key({ key: "n", ctrlKey: true, repeat: true }), null],
    ["linux", key({ key: "n", ctrlKey: true, isComposing: true }), null],
    ["linux", key({ key: "Process", code: "KeyN", ctrlKey: true, keyCode: 229 }), null],
  ] as const)("on %s %j matches %s", (platform, event, id) => {
    expect(matchShortcut(event, platform)).toBe(id);
  });

  it.each([
    ["linux", "layout.toggleRightPane", "Ctrl+Shift+B"],
    ["macos", "layout.toggleFloating", "⌥⇧⌘B"],
    ["windows", "nav.back", "Alt+←"],
    ["macos", "nav.forward", "⌘]"],
    ["linux", "session.search", "Ctrl+K"],
    ["linux", "no.such", ""],
  ] as const)("labels %s %s as %j", (platform, id, label) => {
    expect(shortcutLabel(id, platform)).toBe(label);
  });

  it("hands app frames every binding with mod as ⌘ on macOS and Ctrl elsewhere", () => {
    const linux = shortcutChords("linux");
    expect(linux).toHaveLength(11);
    expect(linux.find((chord) => chord.id === "layout.toggleFloating")).toEqual({
      id: "layout.toggleFloating", key: "b", meta: false, ctrl: true, shift: true, alt: true,
    });
    expect(linux.find((chord) => chord.id === "nav.back")).toEqual({ id: "nav.back", key: "ArrowLeft", meta: false, ctrl: false, shift: false, alt: true });
    expect(shortcutChords("macos").find((chord) => chord.id === "nav.back")).toEqual({ id: "nav.back", key: "[", meta: true, ctrl: false, shift: false, alt: false });
  });
});
