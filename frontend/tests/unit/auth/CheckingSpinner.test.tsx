// @vitest-environment jsdom
import { render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CALM_TICK_MS, CheckingSpinner, SMOOTH_SPIN_MS } from "../../../src/foundation/auth/CheckingSpinner";

describe("CheckingSpinner", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("turns smoothly at first, then ticks an eighth of a turn a second, and leaves no timer behind", () => {
    const view = render(() => <CheckingSpinner />);
    const spinner = () => view.container.querySelector<HTMLElement>(".zuvi-auth-spinner")!;
    expect(spinner().classList.contains("is-calm")).toBe(false);
    expect(spinner().style.transform).toBe("");
    vi.advanceTimersByTime(SMOOTH_SPIN_MS);
    expect(spinner().classList.contains("is-calm")).toBe(true);
    expect(spinner().style.transform).toBe("rotate(0deg)");
    vi.advanceTimersByTime(CALM_TICK_MS * 9);
    expect(spinner().style.transform).toBe("rotate(45deg)");
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
