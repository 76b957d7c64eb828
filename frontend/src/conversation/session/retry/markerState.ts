// Where an error marker stands on the timeline: still waiting for a retry ("pending"), overtaken
// by a newer error or a user message ("superseded"), or followed by an answer that finished
// ("recovered").
import { isRecord } from "../engineEvent";
import type { TimelineMarker } from "../records";
import type { SessionState } from "../state";

export type ErrorMarkerState = "superseded" | "recovered" | "pending";

const FINISHED = new Set(["stop", "length", "toolUse"]);

export function newestErrorMarker(state: SessionState): TimelineMarker | null {
  for (let i = state.timeline.length - 1; i >= 0; i -= 1) {
    const entry = state.timeline[i]!;
    if (entry.type !== "marker") continue;
    const marker = state.markers.get(entry.id);
    if (marker?.kind === "error") return marker;
  }
  return null;
}

export function errorOf(marker: TimelineMarker): Record<string, unknown> {
  return isRecord(marker.error) ? marker.error : {};
}

export function errorMarkerState(state: SessionState, marker: TimelineMarker): ErrorMarkerState {
  if (newestErrorMarker(state)?.id !== marker.id) return "superseded";
  const markerIndex = state.timeline.findIndex((entry) => entry.type === "marker" && entry.id === marker.id);
  for (let i = markerIndex + 1; i < state.timeline.length; i += 1) {
    const entry = state.timeline[i]!;
    if (entry.type === "message" && state.messages.get(entry.id)?.role === "user") return "superseded";
  }
  const messageId = errorOf(marker).messageId;
  let from = markerIndex;
  if (typeof messageId === "string" && messageId) {
    from = state.timeline.findIndex((entry) => entry.type === "message" && entry.id === messageId);
    if (from < 0) return "pending";
  }
  for (let i = from + 1; i < state.timeline.length; i += 1) {
    const entry = state.timeline[i]!;
    if (entry.type !== "message") continue;
    const message = state.messages.get(entry.id);
    if (message?.role === "assistant" && !message.streaming && message.finishReason && FINISHED.has(message.finishReason)) return "recovered";
  }
  return "pending";
}
