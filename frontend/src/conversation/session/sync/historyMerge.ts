// Merging a history page into the store. A page with a view snapshot goes through the view's own
// rules. Otherwise the page rebuilds the transcript, applying only what no live event changed
// after the request started: messages a live event removed or touched since stay as the stream
// left them, a stream ahead of history keeps its longer text, and local messages (optimistic,
// failed, not yet on the page) keep their place.
import type { Changes } from "../changes";
import { isRecord, list, nonEmptyText, type Payload } from "../engineEvent";
import { firstTextOf, isTextPart, type SessionMessage, type SubagentRecord, type TimelineEntry } from "../records";
import { setScalar, touchMessage, touchPending, touchStructure, touchTool, type ReduceContext } from "../reducer/context";
import { recordErrorMarker } from "../reducer/errorMarkers";
import { newMessage } from "../reducer/messages";
import type { SessionState } from "../state";
import { parseViewFrame, type SessionViewFrame } from "../view/frame";
import { projectView } from "../view/project";
import { addHistoryMarkers, dropHistoryMarkers } from "./historyMarkers";
import { historyTools, mergeHistoryTools, replaceHistoryTools } from "./historyTools";

export interface HistoryMergeDeps {
  applyFrame(frame: SessionViewFrame, changes: Changes): void;
}

export interface HistoryMergeOptions {
  /** The store's live-event sequence number when the page was requested. */
  since: number;
  /** Keep settled store messages the page lacks (off for a reload that replaces everything). */
  keepLocalMissing?: boolean;
}

type Entry = TimelineEntry & { at: number };

const removedLive = (state: SessionState, id: string) => state.sequence.tombstones.has(id);
const touchedSince = (state: SessionState, id: string, since: number) => (state.sequence.byId.get(id) ?? 0) > since;

/** Whether the store holds a longer text that begins with the page's (the stream is ahead). */
function streamAhead(known: SessionMessage | undefined, raw: Payload): boolean {
  if (!known) return false;
  for (const part of list(raw.parts)) {
    if (!isRecord(part) || (part.kind !== "text" && part.kind !== "thinking") || typeof part.text !== "string") continue;
    const held = known.parts.find((p) => p.id === part.id && p.kind === part.kind);
    if (held && isTextPart(held) && held.text.length > part.text.length && held.text.startsWith(part.text)) return true;
  }
  return false;
}

/** Whether a page message may replace the store's: no live event removed or touched it since, no stream ahead. */
export function acceptsPageMessage(state: SessionState, raw: Payload, since: number): boolean {
  const id = nonEmptyText(raw.id);
  if (!id) return false;
  return !removedLive(state, id) && !touchedSince(state, id, since) && !streamAhead(state.messages.get(id), raw);
}

/** Inserts an entry before the first entry later than `at`. */
function insertByTime(timeline: Entry[], entry: Entry): void {
  const index = timeline.findIndex((other) => other.at > entry.at);
  if (index < 0) timeline.push(entry);
  else timeline.splice(index, 0, entry);
}

function hasFileParts(message: SessionMessage): boolean {
  return message.parts.some((part) => part.kind === "image" || part.kind === "attachment");
}

function sameEntries(a: readonly TimelineEntry[], b: readonly TimelineEntry[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry.type === b[i]!.type && entry.id === b[i]!.id);
}

/** A record built from a page message, keeping the local fields of the store's own record. */
export function pageRecord(raw: Payload & { id: string }, old: SessionMessage | undefined): SessionMessage {
  const record = newMessage(raw, raw.id, nonEmptyText(raw.role) ?? "assistant", true);
  delete record.streaming;
  for (const key of ["clientRequestId", "requestKey", "localAttachments"] as const) {
    if (old?.[key] !== undefined && record[key] === undefined) (record as unknown as Record<string, unknown>)[key] = old[key];
  }
  if (hasFileParts(record)) delete record.localAttachments;
  return record;
}

/** Takes a page's labels: in place of the store's, or (`add`) beside them. */
export function mergeHistoryLabels(ctx: ReduceContext, raw: unknown, add: boolean): void {
  const next = new Map<string, string[]>(add ? [...ctx.state.labels].map(([id, labels]) => [id, [...labels]]) : []);
  for (const entry of list(raw)) {
    if (!isRecord(entry) || typeof entry.targetId !== "string" || typeof entry.label !== "string") continue;
    const labels = next.get(entry.targetId) ?? [];
    if (!labels.includes(entry.label)) labels.push(entry.label);
    next.set(entry.targetId, labels);
  }
  if (JSON.stringify([...next]) === JSON.stringify([...ctx.state.labels])) return;
  ctx.state.labels = next;
  ctx.changes.labels = true;
}

function subagentsOf(raw: unknown): SubagentRecord[] {
  return list(raw).filter(isRecord).filter((entry) => typeof entry.subagentId === "string") as SubagentRecord[];
}

/** Merges a page's subagents: `replace` also drops finished ones the page lacks. */
export function mergeHistorySubagents(ctx: ReduceContext, raw: unknown, replace: boolean): void {
  const { state } = ctx;
  const page = subagentsOf(raw);
  const ids = new Set(page.map((entry) => entry.subagentId));
  if (replace) {
    for (const [id, current] of [...state.subagents]) {
      if (!ids.has(id) && current.status !== "running") {
        state.subagents.delete(id);
        ctx.changes.subagents.add(id);
        ctx.changes.subagentList = true;
      }
    }
  }
  for (const entry of page) {
    const current = state.subagents.get(entry.subagentId);
    if (current && (!replace || JSON.stringify(current) === JSON.stringify(entry))) continue;
    state.subagents.set(entry.subagentId, { ...entry });
    ctx.changes.subagents.add(entry.subagentId);
    ctx.changes.subagentList = true;
  }
}

function mergeViewPage(ctx: ReduceContext, deps: HistoryMergeDeps, page: Payload, frame: SessionViewFrame): void {
  const { state } = ctx;
  const key = `${frame.boot}/${frame.epoch}`;
  let markersChanged = false;
  if (state.historyViewKey !== null && state.historyViewKey !== key) {
    for (const id of dropHistoryMarkers(state)) ctx.changes.markers.add(id);
    markersChanged = true;
  }
  state.historyViewKey = key;
  for (const id of addHistoryMarkers(state.markers, page)) {
    ctx.changes.markers.add(id);
    markersChanged = true;
  }
  deps.applyFrame(frame, ctx.changes);
  for (const id of mergeHistoryTools(state, historyTools(page.tools))) touchTool(ctx, id);
  // Labels reach a view-mode store only through history: added, so an older page keeps the rest.
  mergeHistoryLabels(ctx, page.labels, true);
  if (markersChanged) projectView(ctx, true);
  setScalar(ctx, "nextCursor", nonEmptyText(page.nextCursor) ?? null);
  state.pagesLoaded = Math.max(1, state.pagesLoaded);
}

/** Merges one history page (the last page, or a reload of several combined). */
export function mergeHistoryPage(ctx: ReduceContext, deps: HistoryMergeDeps, page: unknown, options: HistoryMergeOptions): void {
  if (!isRecord(page)) return;
  const { state } = ctx;
  const frame = parseViewFrame(page.view);
  if (frame?.kind === "snapshot") return mergeViewPage(ctx, deps, page, frame);
  if (state.view.ready) return;
  state.preferView = false;

  const { since } = options;
  const keepLocalMissing = options.keepLocalMissing ?? true;
  const isLocal = (message: SessionMessage) => message.pending || message.id.startsWith("local_");
  // 1. Local user messages set aside.
  const optimistic = [...state.messages.values()].filter((m) => m.role === "user" && isLocal(m) && !m.failed && !removedLive(state, m.id));
  const failed = [...state.messages.values()].filter((m) => m.role === "user" && m.failed);

  // 2-4. The page's messages, each accepted or kept as the store has it.
  const rawMessages = list(page.messages).filter(isRecord).filter((raw): raw is Payload & { id: string } => nonEmptyText(raw.id) !== undefined);
  const lastIndex = new Map(rawMessages.map((raw, index) => [raw.id, index]));
  const pageIds = new Set(lastIndex.keys());
  const next = new Map<string, SessionMessage>();
  const timeline: Entry[] = [];
  const takenOptimistic = new Set<string>();
  let lastUserKey: string | null = null;
  rawMessages.forEach((raw, index) => {
    if (lastIndex.get(raw.id) !== index) return;
    const known = state.messages.get(raw.id);
    let record: SessionMessage | undefined;
    if (acceptsPageMessage(state, raw, since)) {
      record = pageRecord(raw, known);
      if (!known && record.role === "user") {
        const twin = optimistic.find((m) => !takenOptimistic.has(m.id) && !m.heldQueue && firstTextOf(m) === firstTextOf(record!));
        if (twin) {
          takenOptimistic.add(twin.id);
          if (twin.clientRequestId) record.clientRequestId = twin.clientRequestId;
          if (twin.requestKey) record.requestKey = twin.requestKey;
          if (twin.localAttachments && !hasFileParts(record)) record.localAttachments = twin.localAttachments;
        }
      }
      if (!known || JSON.stringify(known) !== JSON.stringify(record)) touchMessage(ctx, raw.id);
    } else if (known) {
      record = known;
    }
    if (!record) return;
    if (record.role === "user") {
      record.requestKey ??= record.clientRequestId ? `request:${record.clientRequestId}` : `message:${record.id}`;
      lastUserKey = record.requestKey;
    } else if (lastUserKey !== null) {
      record.requestKey = lastUserKey;
    }
    next.set(record.id, record);
    timeline.push({ type: "message", id: record.id, at: record.createdAt });
    if (isRecord(raw.error) && record === next.get(raw.id)) {
      const markerId = recordErrorMarker(ctx, { ...raw.error, messageId: record.id }, record.createdAt);
      timeline.push({ type: "marker", id: markerId, at: record.createdAt });
    }
  });

  // 5. History markers of the page, by time.
  const placed = new Set(timeline.filter((entry) => entry.type === "marker").map((entry) => entry.id));
  for (const id of addHistoryMarkers(state.markers, page)) ctx.changes.markers.add(id);

  // 6. Settled store messages the page lacks.
  const oldOrder = state.timeline.filter((entry) => entry.type === "message").map((entry) => entry.id);
  const oldPosition = new Map(oldOrder.map((id, index) => [id, index]));
  const atEnd: Entry[] = [];
  for (const id of oldOrder) {
    const message = state.messages.get(id);
    if (!message || pageIds.has(id) || isLocal(message) || message.failed || removedLive(state, id)) continue;
    const live = touchedSince(state, id, since);
    if (!keepLocalMissing && !live) continue;
    next.set(id, message);
    const entry: Entry = { type: "message", id, at: message.createdAt };
    if (live) {
      atEnd.push(entry);
      continue;
    }
    const position = oldPosition.get(id)!;
    const index = timeline.findIndex((other) => other.type === "message" && (other.at > message.createdAt ||
      (other.at === message.createdAt && (oldPosition.get(other.id) ?? -1) > position)));
    if (index < 0) timeline.push(entry);
    else timeline.splice(index, 0, entry);
  }
  timeline.push(...atEnd);

  // 7. Local user messages last; markers by time.
  for (const message of optimistic) {
    if (takenOptimistic.has(message.id) || next.has(message.id)) continue;
    next.set(message.id, message);
    timeline.push({ type: "message", id: message.id, at: message.createdAt });
  }
  for (const message of failed) {
    if (next.has(message.id)) continue;
    next.set(message.id, message);
    timeline.push({ type: "message", id: message.id, at: message.createdAt });
  }
  const markers = [...state.markers.values()].filter((marker) => !placed.has(marker.id)).sort((a, b) => a.ts - b.ts);
  for (const marker of markers) {
    insertByTime(timeline, { type: "marker", id: marker.id, at: marker.ts });
  }

  // 8. Messages, timeline, cursor, tools, subagents, labels.
  for (const [id, message] of state.messages) {
    if (next.get(id) === message) continue;
    touchMessage(ctx, id);
    if (message.pending) touchPending(ctx);
  }
  const pendingBefore = [...state.messages.values()].filter((m) => m.pending).map((m) => m.id).join();
  state.messages = next;
  if ([...next.values()].filter((m) => m.pending).map((m) => m.id).join() !== pendingBefore) touchPending(ctx);
  const entries: TimelineEntry[] = timeline.map(({ type, id }) => ({ type, id }));
  if (!sameEntries(state.timeline, entries)) {
    state.timeline = entries;
    touchStructure(ctx);
  }
  const nextCursor = nonEmptyText(page.nextCursor) ?? null;
  setScalar(ctx, "nextCursor", nextCursor);
  state.pagesLoaded = Math.max(1, state.pagesLoaded);
  state.refetchLastOnIdle = page.busy === true && nextCursor !== null;
  for (const id of replaceHistoryTools(state, historyTools(page.tools))) touchTool(ctx, id);
  mergeHistorySubagents(ctx, page.subagents, true);
  mergeHistoryLabels(ctx, page.labels, false);
}
