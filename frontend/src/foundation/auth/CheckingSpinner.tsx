// The sign-in gate's spinner. It turns for a moment (most checks end within it); a wait that
// lasts longer (a daemon still starting, or one that does not answer, for up to 90 s, after
// which the gate shows the login panel with the reason) holds it still beside the checking
// text. A spinning element repaints the window at the display's rate, which on a machine
// without a GPU keeps a core busy for the whole wait; even a tick a second measured several
// per cent of a core there.
import { createSignal, onCleanup, onMount, type JSX } from "solid-js";

export const SPIN_MS = 1_500;

export interface CheckingSpinnerTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const windowTimers: CheckingSpinnerTimers = {
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

export function CheckingSpinner(props: { timers?: CheckingSpinnerTimers }): JSX.Element {
  const timers = props.timers ?? windowTimers;
  const [still, setStill] = createSignal(false);
  let spinning: unknown = null;
  onMount(() => {
    spinning = timers.setTimeout(() => {
      spinning = null;
      setStill(true);
    }, SPIN_MS);
  });
  onCleanup(() => {
    if (spinning !== null) timers.clearTimeout(spinning);
  });
  return <div class="zuvi-auth-spinner" classList={{ "is-still": still() }} aria-hidden="true" />;
}
