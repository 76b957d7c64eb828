// The sign-in gate's spinner. It turns smoothly for a moment (most checks end within it); a wait
// that lasts longer (a daemon still starting, or one that does not answer, for up to 90 s) ticks
// it round an eighth of a turn a second instead. A continuous animation repaints the window at
// the display's rate, which on a machine without a GPU keeps a core busy the whole wait for
// nothing but a spinner; a tick a second still says the window is alive.
import { createSignal, onCleanup, onMount, type JSX } from "solid-js";

export const SMOOTH_SPIN_MS = 1_500;
export const CALM_TICK_MS = 1_000;
const CALM_STEP_DEG = 45;

export interface CheckingSpinnerTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const windowTimers: CheckingSpinnerTimers = {
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
  setInterval: (run, ms) => window.setInterval(run, ms),
  clearInterval: (handle) => window.clearInterval(handle as number),
};

export function CheckingSpinner(props: { timers?: CheckingSpinnerTimers }): JSX.Element {
  const timers = props.timers ?? windowTimers;
  const [calm, setCalm] = createSignal(false);
  const [angle, setAngle] = createSignal(0);
  let smooth: unknown = null;
  let ticking: unknown = null;
  onMount(() => {
    smooth = timers.setTimeout(() => {
      smooth = null;
      setCalm(true);
      ticking = timers.setInterval(() => setAngle((value) => (value + CALM_STEP_DEG) % 360), CALM_TICK_MS);
    }, SMOOTH_SPIN_MS);
  });
  onCleanup(() => {
    if (smooth !== null) timers.clearTimeout(smooth);
    if (ticking !== null) timers.clearInterval(ticking);
  });
  return (
    <div
      class="zuvi-auth-spinner"
      classList={{ "is-calm": calm() }}
      style={calm() ? { transform: `rotate(${angle()}deg)` } : undefined}
      aria-hidden="true"
    />
  );
}
