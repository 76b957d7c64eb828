import { describe, expect, it } from "vitest";
import {
  clampChatWidth,
  dragCollapse,
  dragReleaseOutcome,
  formatRatio,
  parseStoredOpen,
  parseStoredRatio,
  parseStoredWidth,
  revealAppPane,
  settleRatio,
  sizeTier,
  toggleAppPane,
  toggleFill,
  widthBounds,
  widthFromRatio,
} from "../../../src/workspace/split/splitMath";
import { edgeDragFires } from "../../../src/workspace/split/edgeDrag";

describe("split widths", () => {
  it("bounds the chat pane by the layout width", () => {
    expect(widthBounds(600)).toEqual({ usable: 588, min: 260, max: 288, reservedApp: 300 });
    expect(widthBounds(700)).toEqual({ usable: 688, min: 268, max: 360, reservedApp: 328 });
    expect(widthBounds(1600)).toEqual({ usable: 1588, min: 360, max: 1168, reservedApp: 420 });
    // Too narrow for both: the maximum never falls below the minimum.
    expect(widthBounds(300)).toMatchObject({ min: 260, max: 260 });
    expect([clampChatWidth(100, 700), clampChatWidth(300.6, 700), clampChatWidth(9999, 700)]).toEqual([268, 301, 360]);
  });

  it("settles the stored ratio, else the ratio of a stored width (not in single mode), else the default", () => {
    const settled = settleRatio(null, null, 1600)!;
    expect([formatRatio(settled), widthFromRatio(settled, 1600)]).toEqual(["0.6200", 985]);
    expect(settleRatio(0.5, 700, 1600)).toBe(0.5);
    expect(settleRatio(null, 794, 1600)).toBe(0.5);
    expect(settleRatio(null, 500, 900)).toBeNull();
    expect(settleRatio(null, 5000, 1600)).toBe(0.95);
  });

  it("reads stored values strictly", () => {
    const ratios: Array<[string | null, number | null]> = [
      ["0", null],
      ["1", null],
      ["-0.2", null],
      ["NaN", null],
      ["", null],
      [null, null],
      ["0.01", 0.05],
      ["0.5", 0.5],
      ["0.999", 0.95],
    ];
    for (const [text, value] of ratios) expect(parseStoredRatio(text), String(text)).toBe(value);
    expect([parseStoredWidth("640"), parseStoredWidth("64.5"), parseStoredWidth("-3"), parseStoredWidth("0"), parseStoredWidth(null)]).toEqual([640, null, null, null, null]);
    expect([parseStoredOpen(null), parseStoredOpen("false"), parseStoredOpen("no")]).toEqual([true, false, true]);
    expect([sizeTier(839), sizeTier(840), sizeTier(1179), sizeTier(1180)]).toEqual(["compact", "regular", "regular", "wide"]);
  });
});

describe("pane toggles", () => {
  const closed = { rightPaneOpen: false, previewFullscreen: false, automaticFullscreen: false };
  const single = { compact: true, standalone: false };
  const split = { compact: false, standalone: false };

  it("fills a narrow window when opening, marks it automatic, and clears both when closing", () => {
    const opened = toggleAppPane(closed, single);
    expect(opened).toEqual({ rightPaneOpen: true, previewFullscreen: true, automaticFullscreen: true });
    expect(toggleAppPane(opened, single)).toEqual(closed);
    expect(toggleAppPane(closed, split)).toEqual({ rightPaneOpen: true, previewFullscreen: false, automaticFullscreen: false });
    expect(toggleAppPane(closed, { compact: true, standalone: true })).toEqual({ rightPaneOpen: true, previewFullscreen: false, automaticFullscreen: false });
  });

  it("fills only an open pane, and reveals by filling a narrow window once", () => {
    expect(toggleFill(closed)).toEqual(closed);
    expect(toggleFill({ rightPaneOpen: true, previewFullscreen: true, automaticFullscreen: true })).toEqual({
      rightPaneOpen: true,
      previewFullscreen: false,
      automaticFullscreen: false,
    });
    const open = { rightPaneOpen: true, previewFullscreen: false, automaticFullscreen: false };
    expect(revealAppPane(open, single)).toEqual({ ...open, previewFullscreen: true, automaticFullscreen: true });
    expect(revealAppPane(open, split)).toBe(open);
    expect(revealAppPane(open, { compact: true, standalone: true })).toBe(open);
  });

  it("previews collapsing past the bounds with a smaller margin once collapsed", () => {
    const bounds = widthBounds(1600);
    const none = { appCollapsed: false, agentCollapsed: false };
    expect(dragCollapse(1168 + 63, bounds, none)).toEqual(none);
    expect(dragCollapse(1168 + 64, bounds, none)).toEqual({ appCollapsed: true, agentCollapsed: false });
    expect(dragCollapse(1168 + 40, bounds, { appCollapsed: true, agentCollapsed: false })).toEqual({ appCollapsed: true, agentCollapsed: false });
    expect(dragCollapse(360 - 40, bounds, none)).toEqual(none);
    expect(dragCollapse(360 - 40, bounds, { appCollapsed: false, agentCollapsed: true })).toEqual({ appCollapsed: false, agentCollapsed: true });
    expect(dragReleaseOutcome(none, 24)).toBe("fill-app");
    expect(dragReleaseOutcome(none, 25)).toBe("keep-width");
    expect(dragReleaseOutcome({ appCollapsed: true, agentCollapsed: false }, 900)).toBe("close-app");
    expect(dragReleaseOutcome({ appCollapsed: true, agentCollapsed: true }, 900)).toBe("fill-app");
  });
});

describe("edge drags", () => {
  it("fire after 32 px in their direction when the move is mostly sideways", () => {
    const cases: Array<["left" | "right", number, number, boolean]> = [
      ["left", -32, 0, true],
      ["left", -31, 0, false],
      ["left", 40, 0, false],
      ["right", 40, 33, true],
      ["right", 40, 34, false],
      ["right", 32, -26, true],
    ];
    for (const [direction, dx, dy, fires] of cases) expect(edgeDragFires(direction, dx, dy), `${direction} ${dx},${dy}`).toBe(fires);
  });
});
