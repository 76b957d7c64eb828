// `retryTurn`: asks the engine to run the failed turn again ("/retry"), by hand or automatically
// for the newest error marker. Every answer counts only while its request generation, its book
// generation and the store are still the ones that started it.
import { isRecord } from "../engineEvent";
import { hasInFlightUser } from "../reads";
import { setScalar } from "../reducer/context";
import { updateStopEpisode } from "../stopEpisode";
import { write, type SendDeps } from "../send/sendContext";
import type { RetryInFlight } from "../send/turnState";
import { errorMarkerState, errorOf, newestErrorMarker } from "./markerState";
import { replaceRetryBook, retryBookOf } from "./retryBook";
import { dropRotation, interruptRotation } from "./rotationState";

export type RetryOutcome = "stopped" | "busy" | "nothing" | "invoked";

export interface AutomaticRetry {
  automatic: true;
  markerId: string;
  attemptKey: string;
}

export const RETRY_STOPPED_CODE = "session.retry_stopped";

export function createRetryTurn(deps: SendDeps) {
  const { state, options, turn } = deps;
  const sessionId = state.sessionId;

  /** Whether an automatic retry of this marker and attempt may run at all. */
  function automaticAllowed(automatic: AutomaticRetry): boolean {
    const episode = state.stopEpisode;
    if (!episode || episode.ownerEpoch === undefined || episode.count !== 0 || episode.phase !== "idle") return false;
    if (retryBookOf(sessionId).interrupted) return false;
    const marker = state.markers.get(automatic.markerId);
    if (!marker || marker.kind !== "error" || errorOf(marker).retryable === false) return false;
    if (marker.attemptKey !== automatic.attemptKey) return false;
    if (typeof marker.requestKey === "string" && state.currentRequestKey && marker.requestKey !== state.currentRequestKey) return false;
    return errorMarkerState(state, marker) === "pending";
  }

  async function retryTurn(automatic?: AutomaticRetry): Promise<RetryOutcome> {
    if (state.disposed) return "stopped";
    if (automatic && !automaticAllowed(automatic)) return "stopped";
    if (turn.retry || state.compacting || state.busy || state.sending || hasInFlightUser(state)) return "busy";
    let book = retryBookOf(sessionId);
    const newest = newestErrorMarker(state);
    if (!automatic) {
      if (book.interrupted) book = replaceRetryBook(sessionId);
      dropRotation(sessionId);
      if (newest && typeof newest.attemptKey === "string") {
        book.countFailure(newest.attemptKey);
        book.takeAttempt(newest.attemptKey);
      }
    }
    const clientRequestId = options.clientRequestIdFn();
    const sentAt = options.now();
    const mine: RetryInFlight = { requestGeneration: turn.requestGeneration, book, bookGeneration: book.generation, clientRequestId, sentAt };
    turn.retry = mine;
    turn.retrySendingSince = sentAt;
    turn.attemptRequestKey = `request:${clientRequestId}`;
    state.retryOriginMarkerId = newest?.id ?? null;
    state.sentClientRequestIds.add(clientRequestId);
    write(deps, (ctx) => {
      setScalar(ctx, "sending", true);
      setScalar(ctx, "sendingSince", sentAt);
    });
    const body: Record<string, unknown> = { text: "/retry", attachments: [], clientRequestId };
    const ownerEpoch = state.stopEpisode?.ownerEpoch;
    if (automatic && ownerEpoch !== undefined) body.automaticRetry = { ownerEpoch };

    const current = () =>
      !state.disposed && turn.retry === mine && turn.requestGeneration === mine.requestGeneration && book.isCurrent(mine.bookGeneration);
    const endMine = () => {
      if (turn.retry === mine) turn.retry = null;
      if (state.disposed || turn.retrySendingSince !== sentAt) return;
      turn.retrySendingSince = null;
      if (state.sendingSince === sentAt) {
        write(deps, (ctx) => {
          setScalar(ctx, "sending", false);
          setScalar(ctx, "sendingSince", null);
        });
      }
    };

    let answer: unknown;
    try {
      answer = await deps.request("retry", (signal) => options.promptFn(sessionId, body, signal));
    } catch (error) {
      const wasCurrent = current();
      endMine();
      if (!wasCurrent) return "stopped";
      if (automatic && (error as { code?: unknown } | null)?.code === RETRY_STOPPED_CODE) {
        book.interrupt();
        interruptRotation(sessionId);
        return "stopped";
      }
      throw error;
    }
    if (!current()) {
      endMine();
      return "stopped";
    }
    turn.retry = null;
    const payload = isRecord(answer) ? answer : {};
    write(deps, (ctx) => {
      if (payload.stopEpisode === undefined) state.lastStopActionId = null;
      else updateStopEpisode(ctx, payload.stopEpisode);
    });
    if (payload.status === "completed") {
      endMine();
      return "nothing";
    }
    return "invoked";
  }

  return retryTurn;
}
