// Keys that belong to an input method: everything between composition start and end, the Enter
// that ends a composition (until the next turn of the event loop), and events flagged as
// composing or with key code 229.

export interface CompositionGuard {
  /** True when the key must be passed over. */
  shouldIgnore(event: KeyboardEvent): boolean;
  composing(): boolean;
  dispose(): void;
}

export function createCompositionGuard(target: HTMLElement, defer: (fn: () => void) => void = (fn) => setTimeout(fn, 0)): CompositionGuard {
  let composing = false;
  let justEnded = false;
  const start = () => {
    composing = true;
  };
  const end = () => {
    composing = false;
    justEnded = true;
    defer(() => {
      justEnded = false;
    });
  };
  target.addEventListener("compositionstart", start);
  target.addEventListener("compositionend", end);
  return {
    shouldIgnore: (event) => composing || event.isComposing || event.keyCode === 229 || (justEnded && event.key === "Enter"),
    composing: () => composing,
    dispose() {
      target.removeEventListener("compositionstart", start);
      target.removeEventListener("compositionend", end);
    },
  };
}
