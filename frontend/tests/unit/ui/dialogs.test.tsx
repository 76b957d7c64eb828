// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog } from "../../../src/foundation/ui/ConfirmDialog";
import { ModalDialog } from "../../../src/foundation/ui/ModalDialog";
import { overlayAreas } from "../../../src/foundation/ui/overlayAreas";
import { PromptDialog } from "../../../src/foundation/ui/PromptDialog";

describe("dialogs", () => {
  afterEach(cleanup);

  it("closes on Escape or a click on the overlay, not on the section, and registers its area while open", () => {
    const onClose = vi.fn();
    const view = render(() => (
      <ModalDialog label="Rename" onClose={onClose}>
        <span>body</span>
      </ModalDialog>
    ));
    const dialog = screen.getByRole("dialog", { name: "Rename" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(overlayAreas()).toHaveLength(1);
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("zuvi-dialog-overlay"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
    view.unmount();
    expect(overlayAreas()).toHaveLength(0);
  });

  it("does not submit an empty prompt, and submits the trimmed text", () => {
    const onSubmit = vi.fn();
    const onClose = vi.fn();
    render(() => <PromptDialog title="Name" initial="  " onSubmit={onSubmit} onClose={onClose} />);
    const input = screen.getByRole("textbox") as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    const save = screen.getByRole("button", { name: "保存" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.input(input, { target: { value: "  notes " } });
    fireEvent.keyDown(input, { key: "Enter", isComposing: true });
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).toHaveBeenCalledWith("notes");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("submits an empty prompt when allowed", () => {
    const onSubmit = vi.fn();
    render(() => <PromptDialog title="Note" allowEmpty onSubmit={onSubmit} onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    expect(onSubmit).toHaveBeenCalledWith("");
  });

  it("confirms, then closes", () => {
    const order: string[] = [];
    render(() => (
      <ConfirmDialog title="Delete?" message="gone for good" confirmLabel="Delete" onConfirm={() => order.push("confirm")} onClose={() => order.push("close")} />
    ));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(order).toEqual(["confirm", "close"]);
  });
});
