// Projecting a ready view onto the store: messages overlaid from the view items, the view queue
// shown as pending user messages, local messages settled by their receipts, the timeline rebuilt
// with the markers placed by time, busy state, and one synthetic idle status per terminal.
import { isRecord, type Payload } from "../engineEvent";
import { firstTextOf, isTextPart, type MessagePart, type SessionMessage } from "../records";
import { hasInFlightUser } from "../reads";
import { applyEngineEvent } from "../reducer";
import { setScalar, touchMessage, touchPending, touchStructure, type ReduceContext } from "../reducer/context";
import { recordErrorMarker } from "../reducer/errorMarkers";
import { measureSpeed, newMessage, rekeyMessage } from "../reducer/messages";
import { mergeChanges } from "../changes";
import type { ViewItem, ViewReceipt } from "./frame";

function hasFileParts(parts: MessagePart[]): boolean {
  return parts.some((part) => part.kind === "image" || part.kind === "attachment");
}

function thinkingSignature(parts: MessagePart[]): string {
  return parts
    .filter((part) => part.kind === "thinking")
    .map((part) => `${part.id}:${isTextPart(part) && part.text !== "" ? 1 : 0}`)
    .join("|");
}

function orderedItems(items: Map<string, ViewItem>): ViewItem[] {
  return [...items.values()].sort((a, b) => a.ordinal - b.ordinal);
}

/** Parts of a view message with the times of the parts the store already showed. */
function timedParts(ctx: ReduceContext, fresh: MessagePart[], old: MessagePart[], streaming: boolean): MessagePart[] {
  const byId = new Map(old.map((part) => [part.id, part]));
  return fresh.map((part) => {
    if (!isTextPart(part)) return part;
    const before = byId.get(part.id);
    const startedAt = before && isTextPart(before) ? before.startedAt : undefined;
    if (startedAt !== undefined) part.startedAt = startedAt;
    else if (streaming && part.text !== "") part.startedAt = ctx.now();
    if (part.kind === "thinking" && !streaming) {
      const endedAt = before && isTextPart(before) ? before.endedAt : undefined;
      part.endedAt = endedAt ?? ctx.now();
    }
    return part;
  });
}

/** Overlays one view item onto the store; returns whether the timeline needs a rebuild. */
function projectItem(ctx: ReduceContext, item: ViewItem): boolean {
  const { state } = ctx;
  const raw = item.message as Payload & { id: string };
  const id = raw.id;
  const previousId = typeof raw.previousMessageId === "string" ? raw.previousMessageId : "";
  if (!state.messages.has(id) && previousId && previousId !== id && state.messages.has(previousId)) {
    rekeyMessage(ctx, previousId, id);
    state.viewProjection.projected.delete(previousId);
  }
  const old = state.messages.get(id);
  const role = typeof raw.role === "string" ? raw.role : "assistant";
  const fresh = newMessage(raw, id, role, !item.streaming);
  // Shown by the view: accepted, so neither pending nor of unknown acceptance.
  const message: SessionMessage = { ...(old ?? {}), ...fresh, streaming: item.streaming };
  delete message.pending;
  delete message.acceptanceUnknown;
  message.parts = timedParts(ctx, fresh.parts, old?.parts ?? [], item.streaming);
  if (hasFileParts(message.parts)) delete message.localAttachments;
  state.messages.set(id, message);
  touchMessage(ctx, id);
  if (old?.pending) touchPending(ctx);
  if (isRecord(raw.error)) recordErrorMarker(ctx, { ...raw.error, messageId: id }, message.createdAt);
  if (old?.streaming && !item.streaming) measureSpeed(ctx, message);
  return (
    !old || old.parts.length !== message.parts.length || Boolean(old.streaming) !== item.streaming ||
    thinkingSignature(old.parts) !== thinkingSignature(message.parts)
  );
}

/** Request keys of the view's messages; returns the key of the last turn, if any. */
function assignRequestKeys(ctx: ReduceContext, items: ViewItem[]): string | null {
  const { state } = ctx;
  let key: string | null = null;
  for (const item of items) {
    const message = state.messages.get(item.message.id);
    if (!message) continue;
    if (message.role === "user") {
      const clientRequestId = state.view.receipts[message.id]?.clientRequestId;
      message.requestKey ??= clientRequestId ? `request:${clientRequestId}` : `message:${message.id}`;
      key = message.requestKey;
    } else if (key !== null && message.requestKey !== key) {
      message.requestKey = key;
    }
  }
  return key;
}

function showQueueItems(ctx: ReduceContext): boolean {
  const { state } = ctx;
  let added = false;
  for (const entry of state.view.queue) {
    const shown = state.messages.get(entry.messageId);
    if (shown?.role === "user" && shown.pending && firstTextOf(shown) === entry.text) continue;
    const message: SessionMessage = {
      ...(shown ?? {}),
      id: entry.messageId,
      role: "user",
      createdAt: entry.timestamp,
      parts: [{ id: "p_0", kind: "text", text: entry.text }],
      pending: true,
      acceptanceUnknown: false,
      steering: entry.queue === "steer",
    };
    if (entry.clientRequestId) message.clientRequestId = entry.clientRequestId;
    state.messages.set(entry.messageId, message);
    touchMessage(ctx, entry.messageId);
    touchPending(ctx);
    added = true;
  }
  return added;
}

function receiptOf(receipts: Record<string, ViewReceipt>, message: SessionMessage): [string, ViewReceipt] | null {
  const own = receipts[message.id];
  if (own) return [message.id, own];
  if (!message.clientRequestId) return null;
  for (const [id, receipt] of Object.entries(receipts)) if (receipt.clientRequestId === message.clientRequestId) return [id, receipt];
  return null;
}

function moveAttachments(ctx: ReduceContext, from: SessionMessage, toId: string): void {
  const target = ctx.state.messages.get(toId);
  if (!from.localAttachments || !target || target.localAttachments || hasFileParts(target.parts)) return;
  target.localAttachments = from.localAttachments;
  touchMessage(ctx, toId);
}

function dropMessage(ctx: ReduceContext, message: SessionMessage): void {
  ctx.state.messages.delete(message.id);
  touchMessage(ctx, message.id);
  touchStructure(ctx);
  if (message.pending) touchPending(ctx);
}

/** Settles every store message the view does not hold; returns whether the timeline needs a rebuild. */
function settleOutside(ctx: ReduceContext): boolean {
  const { state } = ctx;
  const { view, viewProjection: memory } = state;
  const queued = new Set(view.queue.map((entry) => entry.messageId));
  let rebuild = false;
  for (const message of [...state.messages.values()]) {
    if (view.items.has(message.id) || queued.has(message.id)) continue;
    const found = receiptOf(view.receipts, message);
    const receipt = found?.[1];
    if (memory.queuedIds.has(message.id) && (!receipt || receipt.state === "queued")) {
      if (message.clientRequestId && state.sentClientRequestIds.has(message.clientRequestId)) {
        if (!message.pending || message.steering || message.heldQueue || !message.acceptanceUnknown) {
          Object.assign(message, { pending: true, steering: false, heldQueue: false, acceptanceUnknown: true });
          touchMessage(ctx, message.id);
          touchPending(ctx);
        }
      } else {
        dropMessage(ctx, message);
        rebuild = true;
      }
      continue;
    }
    const twin = message.clientRequestId
      ? view.queue.find((entry) => entry.clientRequestId === message.clientRequestId && entry.messageId !== message.id)
      : undefined;
    if (twin) {
      moveAttachments(ctx, message, twin.messageId);
      dropMessage(ctx, message);
      rebuild = true;
      continue;
    }
    if (found && receipt && (receipt.state === "admitted" || receipt.state === "removed" || receipt.localCompleted)) {
      moveAttachments(ctx, message, receipt.messageId ?? found[0]);
      dropMessage(ctx, message);
      rebuild = true;
      continue;
    }
    if (receipt?.state === "lost") {
      if (message.pending || !message.failed) {
        delete message.pending;
        message.failed = true;
        touchMessage(ctx, message.id);
        touchPending(ctx);
        rebuild = true;
      }
      continue;
    }
    if (!message.id.startsWith("local_") && !message.pending && !message.failed && !message.heldQueue) {
      dropMessage(ctx, message);
      rebuild = true;
    }
  }
  memory.queuedIds = queued;
  return rebuild;
}

function sameTimeline(a: { type: string; id: string }[], b: { type: string; id: string }[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry.type === b[i]!.type && entry.id === b[i]!.id);
}

function rebuildTimeline(ctx: ReduceContext, items: ViewItem[]): void {
  const { state } = ctx;
  const messages = items.map((item) => state.messages.get(item.message.id)).filter((m): m is SessionMessage => m !== undefined);
  const markers = [...state.markers.values()].sort((a, b) => a.ts - b.ts);
  // Markers after the last message not later than them; markers earlier than every message lead.
  const after = new Map<number, string[]>();
  for (const marker of markers) {
    let index = messages.length - 1;
    while (index >= 0 && messages[index]!.createdAt > marker.ts) index -= 1;
    const slot = after.get(index) ?? [];
    slot.push(marker.id);
    after.set(index, slot);
  }
  const timeline: { type: "message" | "marker"; id: string }[] = [];
  for (const id of after.get(-1) ?? []) timeline.push({ type: "marker", id });
  messages.forEach((message, index) => {
    timeline.push({ type: "message", id: message.id });
    for (const id of after.get(index) ?? []) timeline.push({ type: "marker", id });
  });
  const inView = new Set(messages.map((message) => message.id));
  const outsideOrder = state.timeline.filter((entry) => entry.type === "message").map((entry) => entry.id);
  const outside = [...new Set([...outsideOrder, ...state.messages.keys()])];
  for (const id of outside) {
    const message = state.messages.get(id);
    if (!message || inView.has(id)) continue;
    if (message.pending || message.failed || message.heldQueue || id.startsWith("local_")) timeline.push({ type: "message", id });
  }
  if (!sameTimeline(state.timeline, timeline)) {
    state.timeline = timeline;
    touchStructure(ctx);
  }
}

function projectQueueAndBusy(ctx: ReduceContext): void {
  const { state } = ctx;
  const { view } = state;
  const engineQueue = view.queue.map((entry) => ({
    id: entry.messageId,
    text: entry.text,
    createdAt: entry.timestamp,
    attachments: [],
    queue: entry.queue === "steer" ? ("steer" as const) : ("followUp" as const),
  }));
  if (JSON.stringify(engineQueue) !== JSON.stringify(state.engineQueue)) {
    state.engineQueue = engineQueue;
    touchPending(ctx);
  }
  const steering = view.queue.filter((entry) => entry.queue === "steer").length;
  const followUp = view.queue.length - steering;
  if (state.queue.steering !== steering || state.queue.followUp !== followUp) setScalar(ctx, "queue", { steering, followUp });
  const becameBusy = view.busy && !state.busy;
  setScalar(ctx, "busy", view.busy);
  setScalar(ctx, "turnStartedAt", view.turnStartedAt);
  if (view.busy) {
    if (becameBusy) setScalar(ctx, "busySince", view.turnStartedAt ?? ctx.now());
    return;
  }
  setScalar(ctx, "busySince", null);
  setScalar(ctx, "sending", false);
  state.inFlightSend = false;
  setScalar(ctx, "abortUnconfirmed", false);
  setScalar(ctx, "activityIntent", null);
}

function applyTerminal(ctx: ReduceContext): void {
  const { state } = ctx;
  const { view, viewProjection: memory } = state;
  if (!view.terminal || view.busy) return;
  const key = `${view.epoch}/${view.terminal.revision}`;
  if (key === memory.lastTerminalKey) return;
  memory.lastTerminalKey = key;
  const event = {
    type: "session.status",
    sessionId: state.sessionId,
    workspace: "",
    ts: view.terminal.at,
    data: { status: "idle", reason: view.terminal.reason },
  };
  mergeChanges(ctx.changes, applyEngineEvent(state, event, { now: ctx.now, ask: ctx.ask }));
}

/** Projects the ready view onto the store; `force` rebuilds the timeline whatever changed. */
export function projectView(ctx: ReduceContext, force: boolean): void {
  const { state } = ctx;
  if (!state.view.ready) return;
  state.projecting = true;
  try {
    const items = orderedItems(state.view.items);
    let rebuild = force;
    for (const item of items) {
      if (state.viewProjection.projected.get(item.message.id) === item) continue;
      if (projectItem(ctx, item)) rebuild = true;
      state.viewProjection.projected.set(item.message.id, item);
    }
    for (const id of [...state.viewProjection.projected.keys()]) if (!state.view.items.has(id)) state.viewProjection.projected.delete(id);
    const lastKey = assignRequestKeys(ctx, items);
    if (showQueueItems(ctx)) rebuild = true;
    if (settleOutside(ctx)) rebuild = true;
    // Judged once local messages are settled: a prompt the view admitted is no longer in flight.
    if (lastKey !== null && !hasInFlightUser(state)) state.currentRequestKey = lastKey;
    if (rebuild) {
      rebuildTimeline(ctx, items);
      projectQueueAndBusy(ctx);
      applyTerminal(ctx);
    }
  } finally {
    state.projecting = false;
  }
}
