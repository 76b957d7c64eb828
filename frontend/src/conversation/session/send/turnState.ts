// What the sending side keeps beside the plain session state: the request generation that every
// new request and every stop advances, the retry prompt in flight, and when this store first sent.
import { replaceRetryBook, retryBookOf, type RetryBook } from "../retry/retryBook";
import { dropRotation } from "../retry/rotationState";
import type { SessionState } from "../state";

export interface RetryInFlight {
  requestGeneration: number;
  book: RetryBook;
  bookGeneration: number;
  clientRequestId: string;
  sentAt: number;
}

export interface TurnState {
  requestGeneration: number;
  /** Time of this store's first send (the orphan check ignores messages after it). */
  firstSendAt: number | null;
  retry: RetryInFlight | null;
  /** `sendingSince` of the "sending" a retry started, so a stop clears only that one. */
  retrySendingSince: number | null;
  /** `request:<clientRequestId>` of the current attempt (a retry's own prompt). */
  attemptRequestKey: string | null;
}

export function createTurnState(): TurnState {
  return { requestGeneration: 0, firstSendAt: null, retry: null, retrySendingSince: null, attemptRequestKey: null };
}

/**
 * Makes `requestKey` the current request: a new turn forgets the attempt and error marker of the
 * last one, ends its retry, and starts a fresh retry book and credential rotation.
 */
export function beginRequest(state: SessionState, turn: TurnState, requestKey: string): void {
  state.currentRequestKey = requestKey;
  turn.requestGeneration += 1;
  turn.attemptRequestKey = null;
  turn.retry = null;
  state.retryOriginMarkerId = null;
  retryBookOf(state.sessionId).interrupt();
  replaceRetryBook(state.sessionId);
  dropRotation(state.sessionId);
}
