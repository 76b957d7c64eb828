// The working set of one event application and the small writers every reducer file shares.
import type { Changes } from "../changes";
import type { MarkerKind, Resolution, SessionMessage, TimelineMarker } from "../records";
import type { InteractionRecord } from "../records";
import { nextCounter, type MultiSelectDrive, type ScalarKey, type SessionScalars, type SessionState } from "../state";

/** What the reducer needs from the question Parts that are not built into it. */
export interface AskHooks {
  /** The normalised question list, or null when the list is not valid. */
  validateQuestions(questions: unknown): unknown[] | null;
  /** The resolution an "ask" call's own result implies for its question, or null. */
  resolutionFromAskResult(state: SessionState, requestId: string, interaction: InteractionRecord): Resolution | null;
}

export interface ReduceContext {
  state: SessionState;
  changes: Changes;
  now: () => number;
  ask: AskHooks;
  /** Abort signal of the ledger scope that brought the event (confirmed application). */
  scopeSignal?: AbortSignal;
  /** Set while the "automatic-answer" sink applies a question: the drive it captured. */
  automaticAnswerDrive?: MultiSelectDrive | null;
}

export function setScalar<K extends ScalarKey>(ctx: ReduceContext, key: K, value: SessionScalars[K]): void {
  if (Object.is(ctx.state[key], value)) return;
  (ctx.state as SessionScalars)[key] = value;
  ctx.changes.scalars.add(key);
}

export function touchMessage(ctx: ReduceContext, id: string): void {
  ctx.changes.messages.add(id);
}

export function touchStructure(ctx: ReduceContext): void {
  ctx.changes.structure = true;
}

export function touchPending(ctx: ReduceContext): void {
  ctx.changes.pendingMessages = true;
}

export function touchTool(ctx: ReduceContext, id: string): void {
  ctx.changes.tools.add(id);
  ctx.changes.toolsList = true;
}

export function timelineIndex(state: SessionState, type: "message" | "marker", id: string): number {
  return state.timeline.findIndex((entry) => entry.type === type && entry.id === id);
}

export function removeTimelineEntry(ctx: ReduceContext, type: "message" | "marker", id: string): void {
  const index = timelineIndex(ctx.state, type, id);
  if (index < 0) return;
  ctx.state.timeline.splice(index, 1);
  touchStructure(ctx);
}

export function appendMessage(ctx: ReduceContext, message: SessionMessage): void {
  ctx.state.messages.set(message.id, message);
  ctx.state.timeline.push({ type: "message", id: message.id });
  touchStructure(ctx);
  touchMessage(ctx, message.id);
  if (message.role === "user" && message.pending) touchPending(ctx);
}

/** Puts a marker at the end of the timeline (a marker with that id is replaced in place). */
export function appendMarker(ctx: ReduceContext, marker: TimelineMarker): void {
  const known = ctx.state.markers.has(marker.id);
  ctx.state.markers.set(marker.id, marker);
  ctx.changes.markers.add(marker.id);
  if (!known) {
    ctx.state.timeline.push({ type: "marker", id: marker.id });
    touchStructure(ctx);
  }
}

export function removeMarker(ctx: ReduceContext, id: string): void {
  if (!ctx.state.markers.delete(id)) return;
  ctx.changes.markers.add(id);
  removeTimelineEntry(ctx, "marker", id);
}

/** `<prefix><ms>_<n>` with the store clock and the store's one counter. */
export function generatedId(ctx: ReduceContext, prefix: string): string {
  return `${prefix}${ctx.now()}_${nextCounter(ctx.state)}`;
}

/** A marker's time: the data's positive `ts`, else the event's, else now. */
export function markerTs(ctx: ReduceContext, dataTs: unknown, eventTs: unknown): number {
  if (typeof dataTs === "number" && dataTs > 0) return dataTs;
  if (typeof eventTs === "number" && Number.isFinite(eventTs)) return eventTs;
  return ctx.now();
}

export function newMarker(kind: MarkerKind, id: string, ts: number, fields: Record<string, unknown>): TimelineMarker {
  return { ...fields, id, kind, ts };
}

/** The newest assistant message on the timeline. */
export function lastAssistantMessage(state: SessionState): SessionMessage | undefined {
  for (let i = state.timeline.length - 1; i >= 0; i -= 1) {
    const entry = state.timeline[i]!;
    if (entry.type !== "message") continue;
    const message = state.messages.get(entry.id);
    if (message?.role === "assistant") return message;
  }
  return undefined;
}
