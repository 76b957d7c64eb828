// The gate's attempts: probe, and while the engine is unreachable or runs another kernel, probe
// again every second up to 120 times, about two minutes; then wait for the retry button. Probes
// that hang until their own timeout would stretch 120 attempts to twelve minutes, so the series
// also ends once its two minutes are up.
import { createSignal, type Accessor } from "solid-js";
import type { AgentKernel } from "./probeKernel";

export const KERNEL_RETRY_DELAY_MS = 1000;
export const KERNEL_MAX_ATTEMPTS = 120;
/** How long a series of attempts may take, however slowly each probe fails. */
export const KERNEL_GIVE_UP_MS = KERNEL_MAX_ATTEMPTS * KERNEL_RETRY_DELAY_MS;

export type KernelGateState = "probing" | "zad" | "unreachable";

export interface KernelGateDeps {
  probe(force: boolean): Promise<AgentKernel | null>;
  /** Runs once the engine reports "zad", before the workspace renders. */
  onReady(): void;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  /** The clock of the series' deadline (the page's clock when not given). */
  now?(): number;
}

export interface KernelGate {
  state: Accessor<KernelGateState>;
  attempts(): number;
  /** One attempt; `force` (the retry button) starts the count again and asks the engine anew. */
  attempt(force: boolean): Promise<void>;
  dispose(): void;
}

export function createKernelGate(deps: KernelGateDeps): KernelGate {
  const [state, setState] = createSignal<KernelGateState>("probing");
  const now = deps.now ?? (() => Date.now());
  let attempts = 0;
  let seriesStartedAt: number | null = null;
  let timer: unknown = null;
  let generation = 0;
  let disposed = false;

  const cancelTimer = () => {
    if (timer !== null) deps.clearTimer(timer);
    timer = null;
  };

  async function attempt(force: boolean): Promise<void> {
    if (disposed) return;
    cancelTimer();
    if (force) attempts = 0;
    if (force || seriesStartedAt === null) seriesStartedAt = now();
    setState("probing");
    const current = ++generation;
    const kernel = await deps.probe(force);
    if (disposed || current !== generation) return;
    if (kernel === "zad") {
      deps.onReady();
      setState("zad");
      return;
    }
    attempts += 1;
    const timeLeft = KERNEL_GIVE_UP_MS - (now() - seriesStartedAt!);
    if (attempts < KERNEL_MAX_ATTEMPTS && timeLeft > KERNEL_RETRY_DELAY_MS) {
      timer = deps.setTimer(() => {
        timer = null;
        void attempt(false);
      }, KERNEL_RETRY_DELAY_MS);
    } else {
      seriesStartedAt = null;
      setState("unreachable");
    }
  }

  return {
    state,
    attempts: () => attempts,
    attempt,
    dispose() {
      disposed = true;
      cancelTimer();
    },
  };
}
