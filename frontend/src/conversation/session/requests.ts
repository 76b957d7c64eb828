// Every engine request a session store starts runs here: with its own abort signal, registered so
// that disposal aborts it, and failed after a time limit so a hung engine never hangs the store.

export class RealtimeRequestTimeoutError extends Error {
  override name = "RealtimeRequestTimeoutError";
}

function abortError(message: string): Error {
  const error = new Error(message);
  error.name = "AbortError";
  return error;
}

export interface RequestRunner {
  /** Runs `start` with a signal of its own; rejects on time-out, abort or disposal. */
  run<T>(name: string, start: (signal: AbortSignal) => Promise<T>, outer?: AbortSignal): Promise<T>;
  /** Aborts every request in flight. */
  abortAll(): void;
  inFlight(): number;
}

export function createRequestRunner(timeoutMs: number): RequestRunner {
  const active = new Set<AbortController>();

  function run<T>(name: string, start: (signal: AbortSignal) => Promise<T>, outer?: AbortSignal): Promise<T> {
    const control = new AbortController();
    active.add(control);
    return new Promise<T>((resolve, reject) => {
      let settled = false;
      const finish = (action: () => void) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        active.delete(control);
        outer?.removeEventListener("abort", onOuterAbort);
        control.signal.removeEventListener("abort", onAbort);
        action();
      };
      const onAbort = () => finish(() => reject(abortError(`${name} aborted`)));
      const onOuterAbort = () => control.abort();
      const timer = setTimeout(() => {
        finish(() => reject(new RealtimeRequestTimeoutError(`${name} timed out after ${timeoutMs}ms`)));
        control.abort();
      }, timeoutMs);
      control.signal.addEventListener("abort", onAbort, { once: true });
      if (outer?.aborted) control.abort();
      else outer?.addEventListener("abort", onOuterAbort, { once: true });
      let started: Promise<T>;
      try {
        started = Promise.resolve(start(control.signal));
      } catch (error) {
        started = Promise.reject(error);
      }
      started.then(
        (value) => finish(() => resolve(value)),
        (error) => finish(() => reject(error)),
      );
    });
  }

  return {
    run,
    abortAll() {
      for (const control of [...active]) control.abort();
    },
    inFlight: () => active.size,
  };
}
