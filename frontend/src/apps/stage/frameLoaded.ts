// Whether the frame a component shows has loaded: its load event, checked again in a microtask,
// after a zero delay and every 120 ms while mounted (a frame can be replaced or reloaded by the
// pool at any time, and a load can finish before anyone listens).
import { createSignal, onCleanup, type Accessor } from "solid-js";
import { isFrameLoaded } from "../frames/framePool";

export const LOADED_POLL_MS = 120;

export function createFrameLoaded(frame: () => HTMLIFrameElement | null): { loaded: Accessor<boolean>; check(): void } {
  const [loaded, setLoaded] = createSignal(false);
  let listened: HTMLIFrameElement | null = null;
  const onLoad = () => setLoaded(true);
  const check = () => {
    const current = frame();
    if (current !== listened) {
      listened?.removeEventListener("load", onLoad);
      current?.addEventListener("load", onLoad);
      listened = current;
    }
    setLoaded(current ? isFrameLoaded(current) : false);
  };
  queueMicrotask(check);
  const timer = setTimeout(check, 0);
  const poll = setInterval(check, LOADED_POLL_MS);
  onCleanup(() => {
    clearTimeout(timer);
    clearInterval(poll);
    listened?.removeEventListener("load", onLoad);
  });
  return { loaded, check };
}
