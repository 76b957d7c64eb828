// One credential rotation for a failed attempt: switch the provider to another credential and,
// when that worked and the error still stands, retry the turn at once.
import { isRecord } from "../engineEvent";
import type { RetryBook } from "./retryBook";
import type { RetryOutcome } from "./retryTurn";
import { rotationFor } from "./rotationState";

export type RotationResult = "skipped" | "fallback" | "rotated" | "nothing" | "exhausted" | "superseded";

export interface RotationRequest {
  sessionId: string;
  providerId: string;
  attemptKey: string;
  book: RetryBook;
  busy(): boolean;
  /** The marker is still current and pending, and the session's model has not changed. */
  stillCurrent(): boolean;
  rotateCredential(providerId: string): Promise<unknown>;
  retryTurn(): Promise<RetryOutcome>;
  onRotationSuperseded(providerId: string): void;
}

export const CREDENTIAL_SUPERSEDED = "credential.superseded";

export async function runRotation(request: RotationRequest): Promise<RotationResult> {
  const { book, attemptKey } = request;
  if (book.interrupted || request.busy() || !request.stillCurrent()) return "skipped";
  const rotation = rotationFor(request.sessionId, request.providerId);
  if (rotation.inFlight || rotation.exhausted || rotation.interrupted) return "skipped";
  const handled = rotation.attempts.get(attemptKey);
  if (handled) return handled === "fallback" ? "fallback" : "skipped";
  rotation.attempts.set(attemptKey, "handled");
  rotation.inFlight = true;
  const fallback = (): RotationResult => {
    if (!request.stillCurrent()) return "skipped";
    rotation.attempts.set(attemptKey, "fallback");
    return "fallback";
  };
  try {
    let answer: unknown;
    try {
      answer = await request.rotateCredential(request.providerId);
    } catch (error) {
      const failure = error as { status?: unknown; code?: unknown } | null;
      if (failure?.status === 409 && failure.code === CREDENTIAL_SUPERSEDED && request.stillCurrent()) {
        request.onRotationSuperseded(request.providerId);
        return "superseded";
      }
      return fallback();
    }
    const payload = isRecord(answer) ? answer : {};
    if (payload.rotated === true) {
      rotation.rotations += 1;
      const label = isRecord(payload.serving) && typeof payload.serving.label === "string" ? payload.serving.label : undefined;
      if (label !== undefined) rotation.servingLabel = label;
      if (!request.stillCurrent() || request.busy()) return "skipped";
      rotation.inFlight = false;
      const outcome = await request.retryTurn();
      return outcome === "invoked" ? "rotated" : outcome === "nothing" ? "nothing" : "skipped";
    }
    if (payload.reason === "exhausted") {
      rotation.exhausted = true;
      return "exhausted";
    }
    return fallback();
  } finally {
    rotation.inFlight = false;
  }
}
