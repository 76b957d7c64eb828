// @vitest-environment jsdom
import { render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CheckingSpinner, SPIN_MS } from "../../../src/foundation/auth/CheckingSpinner";

describe("CheckingSpinner", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("spins at first, holds still once the wait lasts, and leaves no timer behind", () => {
    const view = render(() => <CheckingSpinner />);
    const spinner = () => view.container.querySelector<HTMLElement>(".zuvi-auth-spinner")!;
    expect(spinner().classList.contains("is-still")).toBe(false);
    vi.advanceTimersByTime(SPIN_MS);
    expect(spinner().classList.contains("is-still")).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    view.unmount();
  });

  it("clears its timer when the check ends first", () => {
    const view = render(() => <CheckingSpinner />);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
