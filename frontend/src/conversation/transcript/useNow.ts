// A clock signal that ticks while `active` holds and the page is visible (hidden pages do not
// repaint, so they need no ticks).
import { createEffect, createSignal, onCleanup, type Accessor } from "solid-js";

export function useNow(active: Accessor<boolean>, intervalMs: number, now: () => number = Date.now): Accessor<number> {
  const [time, setTime] = createSignal(now());
  createEffect(() => {
    if (!active()) return;
    setTime(now());
    const timer = setInterval(() => {
      if (document.visibilityState !== "hidden") setTime(now());
    }, intervalMs);
    const onVisible = () => document.visibilityState === "visible" && setTime(now());
    document.addEventListener("visibilitychange", onVisible);
    onCleanup(() => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
    });
  });
  return time;
}
