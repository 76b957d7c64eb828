// Keeps the default AI provider description in step with the session: once the daemon says the
// description is still pending, it is fetched (with a time limit) and handed on; a new session
// token restarts the fetch and a lost one stops it.
export const PROVIDER_SYNC_TIMEOUT_MS = 10_000;

export type ProviderSyncStatus = "loading" | "retry" | null;

export interface ProviderSyncOptions {
  load(signal: AbortSignal): Promise<unknown>;
  apply(value: unknown): void;
  token(): string | null;
  subscribe(listener: (token: string | null) => void): () => void;
  status(value: ProviderSyncStatus): void;
  timeoutMs?: number;
  setTimer?(run: () => void, ms: number): unknown;
  clearTimer?(handle: unknown): void;
}

export interface ProviderSyncController {
  require(): void;
  complete(): void;
  retry(): void;
  dispose(): void;
}

export function createProviderSyncController(options: ProviderSyncOptions): ProviderSyncController {
  const setTimer = options.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer = options.clearTimer ?? ((handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const timeoutMs = options.timeoutMs ?? PROVIDER_SYNC_TIMEOUT_MS;
  let required = false;
  let disposed = false;
  let attempt = 0;
  let running: { attempt: number; controller: AbortController; timer: unknown } | null = null;

  function cancel(): void {
    attempt += 1;
    if (!running) return;
    clearTimer(running.timer);
    running.controller.abort();
    running = null;
  }

  function run(): void {
    if (!required || disposed || running) return;
    const token = options.token();
    if (!token) return;
    const mine = ++attempt;
    const controller = new AbortController();
    const timer = setTimer(() => controller.abort(new Error("provider_sync_timeout")), timeoutMs);
    running = { attempt: mine, controller, timer };
    options.status("loading");
    const current = () => !disposed && mine === attempt && required && options.token() === token;
    const settle = () => {
      clearTimer(timer);
      if (running?.attempt === mine) running = null;
    };
    options.load(controller.signal).then(
      (value) => {
        settle();
        if (!current()) return;
        options.apply(value);
        required = false;
        options.status(null);
      },
      () => {
        settle();
        if (!current()) return;
        options.status("retry");
      },
    );
  }

  const unsubscribe = options.subscribe((token) => {
    cancel();
    if (token) {
      run();
    } else {
      required = false;
      options.status(null);
    }
  });

  return {
    require() {
      required = true;
      run();
    },
    complete() {
      cancel();
      required = false;
      options.status(null);
    },
    retry() {
      run();
    },
    dispose() {
      cancel();
      disposed = true;
      unsubscribe();
    },
  };
}
