// A flag that believes its source for a limited time: true while the source is true and has been
// so for less than the window. A sending flag that never clears must not keep the stop control on.
import { createEffect, createSignal, on, onCleanup, type Accessor } from "solid-js";
import type { GhostClock } from "../ghost";
import { realClock } from "../ghost/ghostScheduler";

export const SETTLE_WINDOW_MS = 30_000;

export function createSettleWindow(source: Accessor<boolean>, clock: GhostClock = realClock, windowMs = SETTLE_WINDOW_MS): Accessor<boolean> {
  const [expired, setExpired] = createSignal(false);
  let timer: unknown = null;
  const stop = () => {
    if (timer !== null) clock.clearTimer(timer);
    timer = null;
  };
  createEffect(
    on(source, (on) => {
      stop();
      setExpired(false);
      if (on) timer = clock.setTimer(() => ((timer = null), setExpired(true)), windowMs);
    }),
  );
  onCleanup(stop);
  return () => source() && !expired();
}
