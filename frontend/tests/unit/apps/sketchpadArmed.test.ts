// The two-press confirmation of clear and delete: a second press within 3 s acts, a later one
// only arms again, and arming another key moves the arm.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import { createArmedAction } from "../../../src/apps/sketchpad/armed";

describe("armed action", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("acts on a second press within the window, and only arms again after it", () =>
    createRoot((dispose) => {
      const arm = createArmedAction<string>(3000);
      expect(arm.press("a")).toBe(false);
      expect(arm.armed()).toBe("a");
      vi.advanceTimersByTime(2999);
      expect(arm.press("a")).toBe(true);
      expect(arm.armed()).toBeNull();

      expect(arm.press("a")).toBe(false);
      vi.advanceTimersByTime(3000);
      expect(arm.armed()).toBeNull();
      expect(arm.press("a")).toBe(false);

      // Another board's badge takes the arm; the first must be pressed twice again.
      expect(arm.press("b")).toBe(false);
      expect(arm.press("a")).toBe(false);
      expect(arm.press("a")).toBe(true);
      dispose();
    }));
});
