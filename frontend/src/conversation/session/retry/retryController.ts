// The retry controller of one store: watches the newest error marker and retries the turn by
// itself after a growing pause, rotates the provider's credential on rate limits and exhausted
// quotas, and tells the error card what it is doing (countdown, stopped, nothing to retry).
import { createSignal } from "solid-js";
import { agentApi } from "../../../foundation/engine/agentApi";
import { reloadProviders } from "../../../foundation/engine/windowSideEffects";
import { translate } from "../../../foundation/i18n";
import { showToast, type ToastLevel } from "../../../foundation/ui/toast";
import type { TimelineMarker } from "../records";
import type { SessionState } from "../state";
import { errorMarkerState, errorOf, newestErrorMarker } from "./markerState";
import { providerCaches } from "./providerAccounts";
import { STREAM_INTERRUPTION_LIMIT, replaceRetryBook, retryBookOf, retryDelay } from "./retryBook";
import { createRetryTimer } from "./retryTimer";
import type { AutomaticRetry, RetryOutcome } from "./retryTurn";
import { runRotation, type RotationResult } from "./rotation";
import { dropRotation, interruptRotation, peekRotation, type RotationState } from "./rotationState";

/** Error kinds retried after a pause; "provider_quota" only rotates. */
export const AUTO_RETRIED = new Set(["provider_unavailable", "rate_limited", "stream_interrupted"]);

export interface Countdown {
  attemptKey: string;
  seconds: number;
  attempt: number;
}

/** What the controller needs of a store. */
export interface RetryControllerStore {
  readonly sessionId: string;
  readonly internals: { state: SessionState; onCommit(listener: () => void): () => void };
  retryTurn(automatic?: AutomaticRetry): Promise<RetryOutcome>;
}

export interface RetryControllerDeps {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  rotateCredential(providerId: string): Promise<unknown>;
  onRotationSuperseded(providerId: string): void;
  toast(text: string, level: ToastLevel): unknown;
}

function defaultDeps(): RetryControllerDeps {
  return {
    setTimeout: (run, ms) => setTimeout(run, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    rotateCredential: (providerId) => agentApi.rotateCredential!(providerId),
    onRotationSuperseded(providerId) {
      const caches = providerCaches();
      void caches.refresh(providerId);
      void caches.loadRotationHistory(providerId);
      void reloadProviders().catch(() => {});
    },
    toast: showToast,
  };
}

const modelKey = (state: SessionState) => JSON.stringify((state.meta as { model?: unknown } | null)?.model ?? null);

export function createRetryController(store: RetryControllerStore, overrides: Partial<RetryControllerDeps> = {}) {
  const deps: RetryControllerDeps = { ...defaultDeps(), ...overrides };
  const { state } = store.internals;
  const sessionId = store.sessionId;
  const timer = createRetryTimer({ setTimeout: deps.setTimeout, clearTimeout: deps.clearTimeout });
  const [version, setVersion] = createSignal(0);
  const changed = () => setVersion((value) => value + 1);
  let countdown: Countdown | null = null;
  const stoppedAttempts = new Set<string>();
  let retrying = false;
  let sequence = 0;
  let disposed = false;

  function cancel(): void {
    timer.cancel();
    if (countdown) {
      countdown = null;
      changed();
    }
  }

  const blocked = () => state.busy || state.sending || state.retryBanner !== null || state.stopRequests > 0;
  const stillPending = (marker: TimelineMarker) =>
    !disposed && !state.disposed && newestErrorMarker(state)?.id === marker.id && errorMarkerState(state, marker) === "pending";

  function arm(marker: TimelineMarker, attemptKey: string, failures: number): void {
    const book = retryBookOf(sessionId);
    const delay = retryDelay(failures);
    timer.arm(attemptKey, delay, () => void retry(marker.id, attemptKey, true), book);
    if (timer.armedFor(attemptKey)) {
      countdown = { attemptKey, seconds: Math.round(delay / 1000), attempt: failures };
      changed();
    }
  }

  async function rotate(marker: TimelineMarker, attemptKey: string, providerId: string): Promise<RotationResult> {
    const model = modelKey(state);
    const book = retryBookOf(sessionId);
    const result = await runRotation({
      sessionId,
      providerId,
      attemptKey,
      book,
      busy: () => state.busy,
      stillCurrent: () => stillPending(marker) && modelKey(state) === model,
      rotateCredential: deps.rotateCredential,
      retryTurn: () => store.retryTurn({ automatic: true, markerId: marker.id, attemptKey }),
      onRotationSuperseded: deps.onRotationSuperseded,
    });
    if (result === "nothing") {
      book.markNothing(attemptKey);
      cancel();
    }
    changed();
    return result;
  }

  function evaluate(): void {
    if (disposed || state.disposed) return;
    let book = retryBookOf(sessionId);
    if (book.interrupted) cancel();
    const marker = newestErrorMarker(state);
    if (!marker) return cancel();
    const error = errorOf(marker);
    const kind = typeof error.tovuErrorType === "string" ? error.tovuErrorType : "";
    const attemptKey = typeof marker.attemptKey === "string" ? marker.attemptKey : marker.id;
    const providerId = typeof error.providerId === "string" && error.providerId ? error.providerId : null;
    const position = errorMarkerState(state, marker);
    if (position === "superseded") return cancel();
    if (position === "recovered") {
      book = replaceRetryBook(sessionId);
      dropRotation(sessionId);
      return cancel();
    }
    if (!AUTO_RETRIED.has(kind)) {
      cancel();
      if (kind !== "provider_quota" || book.interrupted || !providerId || blocked() || peekRotation(sessionId)?.inFlight) return;
      void rotate(marker, attemptKey, providerId);
      return;
    }
    if (book.interrupted) return;
    if (error.retryable === false || book.isNothing(attemptKey) || blocked()) return cancel();
    if (retrying || peekRotation(sessionId)?.inFlight || timer.armedFor(attemptKey) || book.hasFired(attemptKey)) return;
    const failures = book.countFailure(attemptKey);
    if (kind === "stream_interrupted" && failures > STREAM_INTERRUPTION_LIMIT) {
      cancel();
      stoppedAttempts.add(attemptKey);
      changed();
      return;
    }
    if (stoppedAttempts.delete(attemptKey)) changed();
    if (kind === "rate_limited" && failures >= 2 && providerId) {
      void rotate(marker, attemptKey, providerId).then((result) => {
        const current = retryBookOf(sessionId);
        if (result !== "fallback" || !stillPending(marker) || current.isNothing(attemptKey) || current.hasFired(attemptKey)) return;
        if (!timer.armedFor(attemptKey)) arm(marker, attemptKey, failures);
      });
      return;
    }
    arm(marker, attemptKey, failures);
  }

  /** Retries for the marker: when its timer fires (automatic) or when the user asks. */
  async function retry(markerId: string, attemptKey: string, automatic: boolean): Promise<void> {
    if (disposed || retrying) return;
    const marker = state.markers.get(markerId);
    if (!marker || marker.attemptKey !== attemptKey) return;
    const book = retryBookOf(sessionId);
    const generation = book.generation;
    if (automatic && (!stillPending(marker) || !book.isCurrent(generation))) return;
    if (!automatic) {
      cancel();
      stoppedAttempts.delete(attemptKey);
    }
    const mine = ++sequence;
    retrying = true;
    countdown = null;
    changed();
    try {
      const outcome = await store.retryTurn(automatic ? { automatic: true, markerId, attemptKey } : undefined);
      if (mine !== sequence || disposed) return;
      if (outcome === "nothing") {
        retryBookOf(sessionId).markNothing(attemptKey);
        cancel();
      } else if (outcome === "stopped") {
        retryBookOf(sessionId).interrupt();
      } else if (outcome === "busy") {
        const current = retryBookOf(sessionId);
        if (automatic && !current.isNothing(attemptKey)) {
          const delay = retryDelay(Math.max(1, current.failureCount));
          timer.rearm(attemptKey, delay, () => void retry(markerId, attemptKey, true), current);
          if (timer.armedFor(attemptKey)) {
            countdown = { attemptKey, seconds: Math.round(delay / 1000), attempt: current.failureCount };
            changed();
          }
        } else if (!automatic) {
          deps.toast(translate("session.error.retryBusy"), "info");
        }
      }
    } catch (error) {
      if (mine === sequence && !disposed) deps.toast(error instanceof Error ? error.message : String(error), "error");
    } finally {
      if (mine === sequence) {
        retrying = false;
        changed();
        queueMicrotask(evaluate);
      }
    }
  }

  const unsubscribe = store.internals.onCommit(evaluate);
  evaluate();

  return {
    countdown: (attemptKey: string): Countdown | null => (version(), countdown?.attemptKey === attemptKey ? countdown : null),
    stopped: (attemptKey: string): boolean => (version(), retryBookOf(sessionId).interrupted || stoppedAttempts.has(attemptKey)),
    nothing: (attemptKey: string): boolean => (version(), retryBookOf(sessionId).isNothing(attemptKey)),
    retrying: (): boolean => (version(), retrying && !retryBookOf(sessionId).interrupted),
    rotation: (): RotationState | null => (version(), peekRotation(sessionId)),
    retry(markerId: string): Promise<void> {
      const marker = state.markers.get(markerId);
      const attemptKey = typeof marker?.attemptKey === "string" ? marker.attemptKey : markerId;
      return retry(markerId, attemptKey, false);
    },
    stopAutoRetry(): void {
      retryBookOf(sessionId).interrupt();
      interruptRotation(sessionId);
      cancel();
      changed();
    },
    stopRotation(): void {
      interruptRotation(sessionId);
      changed();
    },
    dispose(): void {
      if (disposed) return;
      disposed = true;
      sequence += 1;
      unsubscribe();
      timer.cancel();
    },
  };
}

export type RetryController = ReturnType<typeof createRetryController>;
