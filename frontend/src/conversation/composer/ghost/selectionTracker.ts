// The text area's selection for the polish button, read in the next animation frame after the
// events that move it; cleared while typing and while an input method composes.
import { createSignal, type Accessor } from "solid-js";

export interface TextSelection {
  start: number;
  end: number;
}

export interface SelectionTracker {
  selection: Accessor<TextSelection | null>;
  refresh(): void;
  dispose(): void;
}

/** `position` reads the selection (by default the text area's own; the mention field hands in
 * its value positions). */
export function createSelectionTracker(
  area: HTMLTextAreaElement,
  position: () => TextSelection = () => ({ start: area.selectionStart, end: area.selectionEnd }),
  nextFrame: (fn: () => void) => unknown = requestAnimationFrame,
): SelectionTracker {
  const [selection, setSelection] = createSignal<TextSelection | null>(null);
  let composing = false;
  let disposed = false;
  const read = () => {
    if (disposed || composing) return;
    setSelection(position());
  };
  const later = () => void nextFrame(read);
  const clear = () => setSelection(null);
  const listeners: Array<[string, () => void]> = [
    ["select", later],
    ["keyup", later],
    ["mouseup", later],
    ["input", () => (clear(), later())],
    ["beforeinput", clear],
    ["compositionstart", () => ((composing = true), clear())],
    ["compositionend", () => ((composing = false), later())],
  ];
  for (const [name, listener] of listeners) area.addEventListener(name, listener);
  return {
    selection,
    refresh: later,
    dispose() {
      disposed = true;
      for (const [name, listener] of listeners) area.removeEventListener(name, listener);
    },
  };
}
