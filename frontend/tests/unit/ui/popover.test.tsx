// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Popover } from "../../../src/foundation/ui/Popover";

function rect(top: number, bottom: number): DOMRect {
  return { top, bottom, left: 10, right: 110, width: 100, height: bottom - top, x: 10, y: top, toJSON: () => ({}) } as DOMRect;
}

function renderPopover(triggerTop: number, onOpenChange = vi.fn()) {
  const view = render(() => (
    <div data-testid="scroller" style={{ "overflow-y": "auto" }}>
      <Popover
        onOpenChange={onOpenChange}
        trigger={(open, toggle) => (
          <button type="button" onClick={toggle}>
            {open() ? "opened" : "closed"}
          </button>
        )}
      >
        {(close, placement) => (
          <button type="button" onClick={close}>
            panel {placement()}
          </button>
        )}
      </Popover>
    </div>
  ));
  const scroller = screen.getByTestId("scroller");
  scroller.getBoundingClientRect = () => rect(0, 500);
  (scroller.firstElementChild as HTMLElement).getBoundingClientRect = () => rect(triggerTop, triggerTop + 20);
  return { view, onOpenChange };
}

describe("Popover", () => {
  afterEach(cleanup);

  it.each([
    [380, "top"],
    [280, "bottom"],
  ])("with the trigger at %i opens to the %s", (top, placement) => {
    renderPopover(top);
    fireEvent.click(screen.getByRole("button", { name: "closed" }));
    expect(screen.getByRole("button", { name: `panel ${placement}` }).parentElement?.dataset.placement).toBe(placement);
  });

  it("closes on Escape, on a press outside and from the panel, reporting every change", () => {
    const { onOpenChange } = renderPopover(100);
    const open = () => fireEvent.click(screen.getByRole("button", { name: "closed" }));
    open();
    fireEvent.keyDown(document, { key: "Escape" });
    open();
    fireEvent.pointerDown(screen.getByRole("button", { name: "panel bottom" }));
    expect(screen.queryByText("panel bottom")).not.toBeNull();
    fireEvent.pointerDown(document.body);
    open();
    fireEvent.click(screen.getByRole("button", { name: "panel bottom" }));
    expect(screen.queryByText("panel bottom")).toBeNull();
    expect(onOpenChange.mock.calls.map((call) => call[0])).toEqual([true, false, true, false, true, false]);
  });
});
