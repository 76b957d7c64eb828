import { describe, expect, it } from "vitest";
import { computePanelHeight } from "../../../src/foundation/ui/fitPanelHeight";
import { choosePlacement, horizontalShift } from "../../../src/foundation/ui/placement";

const container = { top: 0, bottom: 500 };

describe("popover placement", () => {
  it.each([
    ["100 below, 400 above", { top: 380, bottom: 400 }, "top"],
    ["200 below", { top: 280, bottom: 300 }, "bottom"],
    ["exactly the minimum below", { top: 320, bottom: 340 }, "bottom"],
    ["little room on both sides, more above", { top: 150, bottom: 380 }, "top"],
    ["little room on both sides, a tie", { top: 100, bottom: 400 }, "bottom"],
  ] as const)("%s opens to the %s", (_, trigger, expected) => {
    expect(choosePlacement(container, trigger, 160)).toBe(expected);
  });

  it.each([
    ["overhanging the right edge by 30", 742, 1030, 1000, -38],
    ["sticking out 20 on the left", -20, 200, 1000, 28],
    ["inside", 100, 300, 1000, 0],
    ["exactly 8 from the right edge", 700, 992, 1000, 0],
  ] as const)("%s shifts by %i", (_, left, right, width, expected) => {
    expect(horizontalShift(left, right, width)).toBe(expected);
  });

  it.each([
    [500, 200, 4, 200],
    [500, 999, 4, 360],
    [100, 360, 4, 88],
    [5, 360, 4, 0],
    [250.7, 360, 0, 242],
  ])("fits available %d, natural %d, padding %d to %d px", (available, natural, padding, expected) => {
    expect(computePanelHeight(available, natural, padding)).toBe(expected);
  });
});
