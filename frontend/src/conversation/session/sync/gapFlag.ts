// The gap flag: set when the store may have missed events it could not repair yet. Setting it
// arms one retry after `gapRetryMs`; if the flag is still set then, a full reconcile and a forced
// gap sync run together. Clearing it cancels the retry.
import type { ResolvedStoreOptions } from "../storeOptions";
import type { SessionState } from "../state";

export interface GapFlag {
  set(on: boolean): void;
  dispose(): void;
}

export interface GapRetry {
  reconcile(mode: "full"): Promise<unknown>;
  syncGap(force: boolean, reason: string): Promise<unknown>;
}

export function createGapFlag(state: SessionState, options: ResolvedStoreOptions, retry: GapRetry): GapFlag {
  let timer: unknown = null;
  const cancel = () => {
    if (timer === null) return;
    options.clearTimer(timer);
    timer = null;
  };
  return {
    set(on) {
      if (state.disposed) return;
      state.gapPending = on;
      if (!on) return cancel();
      if (timer !== null) return;
      timer = options.setTimer(() => {
        timer = null;
        if (state.disposed || !state.gapPending) return;
        void Promise.all([retry.reconcile("full"), retry.syncGap(true, "gap-retry")]).catch(() => {});
      }, options.gapRetryMs);
    },
    dispose: cancel,
  };
}
