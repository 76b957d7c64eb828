// A clock for views that show live times: ticks once a second while `running` says so.
import { createEffect, createSignal, onCleanup, type Accessor } from "solid-js";

export function createTicker(running: Accessor<boolean>, now: () => number = Date.now): Accessor<number> {
  const [time, setTime] = createSignal(now());
  createEffect(() => {
    if (!running()) return;
    setTime(now());
    const timer = setInterval(() => setTime(now()), 1000);
    onCleanup(() => clearInterval(timer));
  });
  return time;
}
