// @vitest-environment jsdom
import { cleanup, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetToastsForTests, showToast, toastList } from "../../../src/foundation/ui/toast";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";

describe("toasts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetToastsForTests();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("shows at most four and lets each live 3.2 s from when it was shown", () => {
    for (let i = 1; i <= 5; i += 1) {
      showToast(`t${i}`);
      vi.advanceTimersByTime(500);
    }
    // t1 shown at 0 ms, t5 at 2,000 ms; now 2,500 ms.
    expect(toastList().map((toast) => toast.text)).toEqual(["t2", "t3", "t4", "t5"]);
    vi.advanceTimersByTime(3200 - 2500 + 500 - 1); // 3,699 ms: t2 (shown at 500) still there
    expect(toastList().map((toast) => toast.text)).toEqual(["t2", "t3", "t4", "t5"]);
    vi.advanceTimersByTime(1);
    expect(toastList().map((toast) => toast.text)).toEqual(["t3", "t4", "t5"]);
    vi.advanceTimersByTime(1500);
    expect(toastList()).toEqual([]);
  });

  it("renders levels with their icons and calls a click handler", () => {
    const onClick = vi.fn();
    render(() => <ToastHost />);
    showToast("saved", "success");
    showToast("careful", "warning", onClick);
    showToast("plain");
    const items = screen.getAllByRole("status");
    expect(items.map((item) => [item.dataset.level, item.textContent, item.querySelector("svg") !== null])).toEqual([
      ["success", "saved", true],
      ["warning", "careful", true],
      ["info", "plain", false],
    ]);
    items[1]?.click();
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(items[1]?.className).toContain("cursor-pointer");
    expect(items[0]?.className).not.toContain("cursor-pointer");
  });
});
