// A drag that starts on a thin strip at an edge and fires once the pointer has clearly moved in
// one direction. Used by the split layout's reveal edges and by the sidebar.

export const EDGE_DRAG_TRIGGER = 32;
export const EDGE_DRAG_DIRECTNESS = 1.2;

export type EdgeDirection = "left" | "right";

export interface EdgeDragOptions {
  direction: EdgeDirection;
  /** Called once per drag when the pointer has moved far enough in the direction. */
  onTrigger(): void;
  /** Called after a triggered drag ends; `released` is false for a cancel, lost capture or blur. */
  onEnd?(released: boolean): void;
}

/** Whether a movement of (dx, dy) counts as a drag in `direction`. */
export function edgeDragFires(direction: EdgeDirection, dx: number, dy: number): boolean {
  const along = direction === "left" ? -dx : dx;
  return along >= EDGE_DRAG_TRIGGER && Math.abs(dx) > EDGE_DRAG_DIRECTNESS * Math.abs(dy);
}

/** The pointer-down handler of an edge strip. */
export function edgeDragHandler(options: EdgeDragOptions): (event: PointerEvent) => void {
  return (down: PointerEvent) => {
    if (down.button !== 0) return;
    const strip = down.currentTarget as HTMLElement;
    const body = strip.ownerDocument.body;
    const view = strip.ownerDocument.defaultView ?? window;
    let fired = false;
    let finished = false;
    try {
      strip.setPointerCapture(down.pointerId);
    } catch {
      // an already released pointer: the drag still works without capture
    }
    body.classList.add("zuvi-panel-dragging");
    const preventSelect = (event: Event) => event.preventDefault();
    strip.ownerDocument.addEventListener("selectstart", preventSelect);
    down.preventDefault();

    const onMove = (event: PointerEvent) => {
      if (event.pointerId !== down.pointerId || fired) return;
      if (edgeDragFires(options.direction, event.clientX - down.clientX, event.clientY - down.clientY)) {
        fired = true;
        options.onTrigger();
      }
    };
    const finish = (released: boolean) => {
      if (finished) return;
      finished = true;
      strip.removeEventListener("pointermove", onMove);
      strip.removeEventListener("pointerup", onUp);
      strip.removeEventListener("pointercancel", onCancel);
      strip.removeEventListener("lostpointercapture", onCancel);
      view.removeEventListener("blur", onCancel);
      strip.ownerDocument.removeEventListener("selectstart", preventSelect);
      body.classList.remove("zuvi-panel-dragging");
      try {
        if (strip.hasPointerCapture(down.pointerId)) strip.releasePointerCapture(down.pointerId);
      } catch {
        // capture already gone
      }
      if (!fired) return;
      options.onEnd?.(released);
      if (released) {
        // The click that follows the release belongs to the drag, not to what lies under it.
        const swallow = (event: Event) => {
          event.preventDefault();
          event.stopPropagation();
        };
        view.addEventListener("click", swallow, { capture: true, once: true });
        setTimeout(() => view.removeEventListener("click", swallow, { capture: true }), 0);
      }
    };
    const onUp = (event: PointerEvent) => {
      if (event.pointerId === down.pointerId) finish(true);
    };
    const onCancel = () => finish(false);
    strip.addEventListener("pointermove", onMove);
    strip.addEventListener("pointerup", onUp);
    strip.addEventListener("pointercancel", onCancel);
    strip.addEventListener("lostpointercapture", onCancel);
    view.addEventListener("blur", onCancel);
  };
}
