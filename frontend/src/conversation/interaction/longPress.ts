// A held touch or pen press: after 500 ms without moving more than 6 px it counts as a long
// press (the context menu of touch screens), and the click that follows is swallowed.

export const LONG_PRESS_MS = 500;
export const LONG_PRESS_SLOP_PX = 6;

export interface LongPressTracker {
  /** Call on pointerdown; `onPress` runs when the press is held long enough. */
  down(event: PointerEvent, onPress: (x: number, y: number) => void): void;
  move(event: PointerEvent): void;
  cancel(): void;
  /** True once for the click that follows a long press (then forgets it). */
  takeSwallowedClick(): boolean;
  dispose(): void;
}

export function createLongPress(): LongPressTracker {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let origin: { x: number; y: number } | null = null;
  let swallow = false;

  const cancel = () => {
    if (timer) clearTimeout(timer);
    timer = null;
    origin = null;
  };

  return {
    down(event, onPress) {
      cancel();
      if (event.pointerType !== "touch" && event.pointerType !== "pen") return;
      const at = { x: event.clientX, y: event.clientY };
      origin = at;
      swallow = false;
      timer = setTimeout(() => {
        timer = null;
        origin = null;
        swallow = true;
        onPress(at.x, at.y);
      }, LONG_PRESS_MS);
    },
    move(event) {
      if (!origin) return;
      if (Math.hypot(event.clientX - origin.x, event.clientY - origin.y) > LONG_PRESS_SLOP_PX) cancel();
    },
    cancel,
    takeSwallowedClick() {
      const taken = swallow;
      swallow = false;
      return taken;
    },
    dispose: cancel,
  };
}
