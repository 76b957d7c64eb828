// Which agent kernel the local engine runs. Only "zad" lets the workspace in; the answer is kept
// for the page's life and in session storage, so a reload skips the wait.
import { agentApi } from "../../foundation/engine";

export type AgentKernel = "zad" | "kilo";
export const KERNEL_STORAGE_KEY = "zuvi:agent-kernel";
/** A probe that has not answered by then counts as a failed attempt (a stalled engine would
 * otherwise hold the gate at "probing" for good). */
export const KERNEL_PROBE_TIMEOUT_MS = 5000;

export interface KernelProbeDeps {
  health(options: { signal: AbortSignal }): Promise<unknown>;
  storage(): Storage | null;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

const defaultDeps: KernelProbeDeps = {
  health: (options) => agentApi.health!(options),
  storage: () => {
    try {
      return typeof sessionStorage === "undefined" ? null : sessionStorage;
    } catch {
      return null;
    }
  },
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

let remembered: AgentKernel | null = null;

export function forgetAgentKernelForTests(): void {
  remembered = null;
}

function readStored(storage: Storage | null): AgentKernel | null {
  try {
    const value = storage?.getItem(KERNEL_STORAGE_KEY);
    return value === "zad" || value === "kilo" ? value : null;
  } catch {
    return null;
  }
}

function store(storage: Storage | null, kernel: AgentKernel): void {
  try {
    storage?.setItem(KERNEL_STORAGE_KEY, kernel);
  } catch {
    // the memory copy still serves this page
  }
}

/**
 * The engine's kernel, or null when the engine did not answer. Unless `force`, a remembered "zad"
 * is served without asking; a remembered "kilo" is asked again, since the engine may have been
 * switched over since and only a "zad" answer ends the wait.
 */
export async function probeAgentKernel(force = false, deps: KernelProbeDeps = defaultDeps): Promise<AgentKernel | null> {
  const storage = deps.storage();
  if (!force) {
    if (remembered === "zad") return remembered;
    if (readStored(storage) === "zad") return (remembered = "zad");
  }
  const control = new AbortController();
  const timer = deps.setTimer(() => control.abort(new Error("kernel_probe_timeout")), KERNEL_PROBE_TIMEOUT_MS);
  try {
    const answer = (await deps.health({ signal: control.signal })) as { kernel?: unknown } | null;
    const kernel: AgentKernel = answer?.kernel === "zad" ? "zad" : "kilo";
    remembered = kernel;
    store(storage, kernel);
    return kernel;
  } catch {
    remembered = null;
    return null;
  } finally {
    deps.clearTimer(timer);
  }
}
