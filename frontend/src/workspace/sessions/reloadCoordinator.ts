// One reload of the sessions list at a time per query. A reload for the query already loading
// joins it; another query aborts it (epoch and abort signal, so a late answer never applies).
// Failures retry with a doubling delay; the list counts as loaded after the first current reload,
// whatever its outcome.
import { SessionListStore, type SessionListState, type SessionSummary } from "./sessionListStore";

export const RETRY_BASE_MS = 1000;
export const RETRY_MAX_MS = 30_000;

export const retryDelay = (failures: number): number => Math.min(RETRY_BASE_MS * 2 ** failures, RETRY_MAX_MS);

/** Where the per-workspace pending requests go: the counter behind the "ask" dot. */
export interface PendingRequestSink {
  addPendingRequest(sessionId: string, requestId: string): void;
}

export interface ReloadDeps {
  store(): SessionListState;
  setStore(next: SessionListState): void;
  /** The trimmed search text. */
  query(): string;
  listSessions(params: { workspace: "all"; limit: 0; query?: string }, signal: AbortSignal): Promise<unknown>;
  /** The frame's prefetched first page when it is fresh enough; asked once. */
  takePrefetch(): Promise<unknown> | null;
  /** Turns a list answer into summaries (throws on a malformed answer). */
  decode(answer: unknown): SessionSummary[];
  /** After a merge without query: rebuild the groups and take a new snapshot; answers their folders. */
  afterFullMerge(): readonly string[];
  listPendingRequests(folder: string, signal: AbortSignal): Promise<unknown>[];
  pendingRequests: PendingRequestSink;
  setLoaded(): void;
}

interface Running {
  query: string;
  epoch: number;
  control: AbortController;
  promise: Promise<boolean>;
}

export interface ReloadCoordinator {
  /** Reloads for the current query; true when this reload applied its answer. */
  reload(): Promise<boolean>;
  isRunning(): boolean;
  /** Drops the running reload and any retry (the owner changed, or the list is going away). */
  cancel(): void;
}

export function createReloadCoordinator(deps: ReloadDeps): ReloadCoordinator {
  let epoch = 0;
  let running: Running | null = null;
  let failures = 0;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let prefetchAsked = false;
  let loaded = false;

  const clearRetry = () => {
    if (retryTimer !== undefined) clearTimeout(retryTimer);
    retryTimer = undefined;
  };

  const markLoaded = () => {
    if (loaded) return;
    loaded = true;
    deps.setLoaded();
  };

  function addPendingRequests(folders: readonly string[], signal: AbortSignal): void {
    for (const folder of folders) {
      for (const call of deps.listPendingRequests(folder, signal)) {
        call.then(
          (answer) => {
            if (signal.aborted) return;
            // The engine answers {requests: [...]}; a bare list is read the same way.
            const requests = Array.isArray(answer) ? answer : (answer as { requests?: unknown } | null)?.requests;
            if (!Array.isArray(requests)) return;
            for (const item of requests) {
              const { sessionId, requestId } = (item ?? {}) as Record<string, unknown>;
              if (typeof sessionId === "string" && sessionId && typeof requestId === "string" && requestId) {
                deps.pendingRequests.addPendingRequest(sessionId, requestId);
              }
            }
          },
          () => {},
        );
      }
    }
  }

  async function run(self: Running): Promise<boolean> {
    const current = () => self.epoch === epoch && !self.control.signal.aborted;
    const q = deps.store().revision;
    try {
      let source: Promise<unknown> | null = null;
      if (!prefetchAsked && self.query === "") {
        prefetchAsked = true;
        source = deps.takePrefetch();
      }
      source ??= deps.listSessions(
        { workspace: "all", limit: 0, ...(self.query ? { query: self.query } : {}) },
        self.control.signal,
      );
      const summaries = deps.decode(await source);
      if (!current()) return false;
      deps.setStore(SessionListStore.mergeList(deps.store(), summaries, q));
      if (self.query === "") addPendingRequests(deps.afterFullMerge(), self.control.signal);
      failures = 0;
      markLoaded();
      return true;
    } catch {
      if (!current()) return false;
      const delay = retryDelay(failures);
      failures += 1;
      clearRetry();
      retryTimer = setTimeout(() => {
        retryTimer = undefined;
        void reload();
      }, delay);
      markLoaded();
      return false;
    } finally {
      if (running === self) running = null;
    }
  }

  function reload(): Promise<boolean> {
    const query = deps.query();
    if (running && running.query === query) return running.promise;
    if (running) running.control.abort();
    clearRetry();
    const self: Running = { query, epoch: ++epoch, control: new AbortController(), promise: Promise.resolve(false) };
    running = self;
    self.promise = run(self);
    return self.promise;
  }

  return {
    reload,
    isRunning: () => running !== null,
    cancel() {
      epoch += 1;
      running?.control.abort();
      running = null;
      clearRetry();
    },
  };
}
