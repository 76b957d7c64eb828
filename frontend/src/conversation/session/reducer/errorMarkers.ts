// Error markers: one per failing request attempt, updated in place while the same request keeps
// failing, so a retried turn shows one card with a failure count instead of a pile of them.
import { nonEmptyText } from "../engineEvent";
import { userRequestKey, type TimelineMarker } from "../records";
import { nextCounter, type SessionState } from "../state";
import { appendMarker, newMarker, type ReduceContext } from "./context";

/** The request key of the newest settled user message at or before the timeline position. */
function requestKeyBefore(state: SessionState, position: number): string | null {
  for (let i = Math.min(position, state.timeline.length - 1); i >= 0; i -= 1) {
    const entry = state.timeline[i]!;
    if (entry.type !== "message") continue;
    const message = state.messages.get(entry.id);
    if (message?.role === "user" && !message.pending && !message.failed) return userRequestKey(message);
  }
  return null;
}

function positionOf(state: SessionState, messageId: string | undefined): number {
  if (!messageId) return state.timeline.length - 1;
  const index = state.timeline.findIndex((entry) => entry.type === "message" && entry.id === messageId);
  return index >= 0 ? index : state.timeline.length - 1;
}

function findErrorMarker(state: SessionState, field: "attemptKey" | "requestKey", key: string | null): TimelineMarker | undefined {
  if (!key) return undefined;
  for (const marker of state.markers.values()) if (marker.kind === "error" && marker[field] === key) return marker;
  return undefined;
}

/** Records an engine error; returns the id of the marker that now stands for it. */
export function recordErrorMarker(ctx: ReduceContext, error: Record<string, unknown>, ts: number): string {
  const { state } = ctx;
  const messageId = nonEmptyText(error.messageId);
  const requestKey = requestKeyBefore(state, positionOf(state, messageId));
  const attemptKey = messageId ? `message:${messageId}` : (requestKey ?? `event:${nextCounter(state)}`);

  let marker = findErrorMarker(state, "attemptKey", attemptKey);
  const foundByAttempt = marker !== undefined;
  marker ??= findErrorMarker(state, "requestKey", requestKey);
  if (!marker && state.retryOriginMarkerId) marker = state.markers.get(state.retryOriginMarkerId);

  if (marker) {
    const sameAttempt = marker.attemptKey === attemptKey;
    if ((foundByAttempt && !sameAttempt) || (sameAttempt && JSON.stringify(marker.error) === JSON.stringify(error))) {
      return marker.id;
    }
    const failureCount = (typeof marker.failureCount === "number" ? marker.failureCount : 1) + (sameAttempt ? 0 : 1);
    appendMarker(ctx, { ...marker, error, requestKey, attemptKey, failureCount });
    return marker.id;
  }
  const id = messageId ? `me_message_${messageId}` : `me_${nextCounter(state)}`;
  appendMarker(ctx, newMarker("error", id, ts, { error, requestKey, attemptKey, failureCount: 1 }));
  return id;
}
