// The store's side of session views: frames from the stream (and history pages) are folded into
// the view state, projected onto the store, and a view that lost track recovers from the last
// history page. Deltas in sync are projected at most once per frame.
import { noChanges, type Changes } from "../changes";
import { isRecord, payloadOf, type EngineEvent } from "../engineEvent";
import type { AskHooks, ReduceContext } from "../reducer/context";
import { setScalar } from "../reducer/context";
import type { ResolvedStoreOptions } from "../storeOptions";
import type { SessionState, SseState } from "../state";
import { foldFrame, viewHolds } from "./fold";
import { parseViewFrame, type SessionViewFrame } from "./frame";
import { projectView } from "./project";

export interface ViewSyncDeps {
  state: SessionState;
  options: ResolvedStoreOptions;
  ask: AskHooks;
  commit(changes: Changes): void;
  request<T>(name: string, start: (signal: AbortSignal) => Promise<T>): Promise<T>;
  /** Abort signal of the ledger scope applying the current event, if any. */
  scopeSignal(): AbortSignal | undefined;
  /** Merges a history page (its view goes through `applyFrame`). */
  mergePage(page: unknown): void;
  setGapFlag(on: boolean): void;
  syncGap(force: boolean, reason: string): Promise<boolean>;
}

export interface ViewSync {
  /** Takes a valid session-view frame from an event; false when the event carries none. */
  applyViewFrame(event: EngineEvent): boolean;
  /** Folds a frame (a stream frame or a history page's view) and reports into `changes`. */
  applyFrame(frame: SessionViewFrame, changes: Changes): void;
  viewHoldsFrame(event: EngineEvent): boolean;
  viewRecovery(): Promise<void> | null;
  /** Records the event connection's state: a lost connection puts a ready view out of sync. */
  noteSseState(value: SseState): void;
}

export function createViewSync(deps: ViewSyncDeps): ViewSync {
  const { state, options } = deps;
  let projectionScheduled = false;
  let recovery: Promise<void> | null = null;

  const context = (changes: Changes): ReduceContext => ({ state, changes, now: options.now, ask: deps.ask });

  function scheduleProjection(): void {
    if (projectionScheduled) return;
    projectionScheduled = true;
    options.scheduleFrame(() => {
      projectionScheduled = false;
      if (state.disposed) return;
      const changes = noChanges();
      projectView(context(changes), false);
      deps.commit(changes);
    });
  }

  function startRecovery(): void {
    if (recovery || state.disposed) return;
    const generation = state.generation;
    const scope = deps.scopeSignal();
    const current = () => !state.disposed && state.generation === generation && !scope?.aborted;
    recovery = (async () => {
      try {
        const page = await deps.request("session-view:recover", (signal) => options.fetchLastPage(state.sessionId, signal));
        if (current()) deps.mergePage(page);
      } catch {
        if (current()) deps.setGapFlag(true);
      } finally {
        recovery = null;
        if (!state.disposed) deps.setGapFlag(state.view.needsSync);
      }
    })();
  }

  function applyFrame(frame: SessionViewFrame, changes: Changes): void {
    const { view } = state;
    const outcome = foldFrame(view, frame);
    state.viewReady = view.ready;
    if (outcome === "ignored") return;
    const ctx = context(changes);
    setScalar(ctx, "syncing", view.needsSync);
    if (outcome === "delta" && !view.needsSync) {
      setScalar(ctx, "retryBanner", null);
      scheduleProjection();
    } else if (outcome === "folded") {
      projectView(ctx, true);
    }
    if (view.needsSync) startRecovery();
  }

  function frameOf(event: EngineEvent): SessionViewFrame | null {
    if (event.type !== "session.view" && event.type !== "session.view.delta") return null;
    return parseViewFrame(isRecord(event.data) ? payloadOf(event) : null);
  }

  return {
    applyViewFrame(event) {
      const frame = frameOf(event);
      if (!frame) return false;
      if (state.disposed) return true;
      const changes = noChanges();
      applyFrame(frame, changes);
      deps.commit(changes);
      return true;
    },
    applyFrame,
    viewHoldsFrame(event) {
      const frame = frameOf(event);
      return frame !== null && viewHolds(state.view, frame);
    },
    viewRecovery: () => recovery,
    noteSseState(value) {
      const { view } = state;
      if (!view.ready) return;
      if (value !== "open") {
        if (view.needsSync) return;
        view.needsSync = true;
        const changes = noChanges();
        setScalar(context(changes), "syncing", true);
        deps.commit(changes);
      } else if (view.needsSync) {
        void deps.syncGap(true, "reconnect").catch(() => {});
      }
    },
  };
}
