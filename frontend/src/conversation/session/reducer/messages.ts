// Message events: start, delta, end and removal, with merging into known messages, optimistic
// user messages taking the engine's id, and streaming predecessors replaced in place.
import { isRecord, nonEmptyText, payloadOf, text, type EngineEvent, type Payload } from "../engineEvent";
import { convertParts, firstTextOf, isTextPart, type MessagePart, type SessionMessage, type TokenUsage } from "../records";
import { hasInFlightUser } from "../reads";
import { MEASURED_IDS_LIMIT, modelKeyOf, rateOfFinishedMessage } from "../speed";
import type { SessionState } from "../state";
import {
  appendMessage, setScalar, timelineIndex, touchMessage, touchPending, touchStructure, touchTool, type ReduceContext,
} from "./context";
import { bufferDelta, flushDeltaBuffer } from "./deltas";

function sequenceUpsert(state: SessionState, id: string): void {
  state.sequence.counter += 1;
  state.sequence.byId.set(id, state.sequence.counter);
  state.sequence.tombstones.delete(id);
}

function sequenceTouch(state: SessionState, id: string): void {
  state.sequence.counter += 1;
  state.sequence.byId.set(id, state.sequence.counter);
}

function sequenceRemove(state: SessionState, id: string): void {
  state.sequence.counter += 1;
  state.sequence.byId.set(id, state.sequence.counter);
  state.sequence.tombstones.add(id);
}

function engineFirstText(raw: Payload): string {
  for (const part of Array.isArray(raw.parts) ? raw.parts : []) {
    if (isRecord(part) && part.kind === "text") return text(part.text) ?? "";
  }
  return "";
}

/** Part signature the transcript layout depends on: ids, kinds and whether text shows. */
function layoutSignature(parts: MessagePart[]): string {
  return parts
    .map((p) => `${p.kind}:${p.id}:${isTextPart(p) ? (p.text.trim() !== "" && p.text.trim() !== "." ? 1 : 0) : 1}`)
    .join("|");
}

/** Gives a message a new id in place: map, timeline, queue entries, tools, labels and speed. */
export function rekeyMessage(ctx: ReduceContext, oldId: string, newId: string): void {
  const { state } = ctx;
  const message = state.messages.get(oldId);
  if (!message || oldId === newId) return;
  const duplicate = timelineIndex(state, "message", newId);
  if (duplicate >= 0) state.timeline.splice(duplicate, 1);
  state.messages.delete(oldId);
  message.id = newId;
  state.messages.set(newId, message);
  const index = timelineIndex(state, "message", oldId);
  if (index >= 0) state.timeline[index] = { type: "message", id: newId };
  for (const item of state.engineQueue) if (item.id === oldId) item.id = newId;
  for (const tool of state.tools.values()) {
    if (tool.messageId === oldId) {
      tool.messageId = newId;
      touchTool(ctx, tool.toolCallId);
    }
  }
  const labels = state.labels.get(oldId);
  if (labels) {
    state.labels.delete(oldId);
    state.labels.set(newId, labels);
    ctx.changes.labels = true;
  }
  if (state.measuredIds.delete(oldId)) state.measuredIds.add(newId);
  const rate = state.ratesByMessage.get(oldId);
  if (rate !== undefined) {
    state.ratesByMessage.delete(oldId);
    state.ratesByMessage.set(newId, rate);
  }
  touchStructure(ctx);
  touchMessage(ctx, oldId);
  touchMessage(ctx, newId);
  if (message.pending) touchPending(ctx);
}

function matchOptimistic(state: SessionState, raw: Payload): SessionMessage | undefined {
  const wanted = engineFirstText(raw);
  for (const message of state.messages.values()) {
    if (message.role !== "user" || message.failed || message.heldQueue) continue;
    if (!message.pending && !message.id.startsWith("local_")) continue;
    if (firstTextOf(message) === wanted) return message;
  }
  return undefined;
}

export function newMessage(raw: Payload, id: string, role: string, ended: boolean): SessionMessage {
  const message: SessionMessage = {
    id,
    role,
    createdAt: typeof raw.createdAt === "number" ? raw.createdAt : 0,
    parts: convertParts(raw.parts),
    streaming: role === "assistant" && !ended,
  };
  if (role === "user" && raw.queued === true) message.pending = true;
  if (isRecord(raw.usage)) message.usage = raw.usage as TokenUsage;
  const finishReason = nonEmptyText(raw.finishReason);
  if (finishReason) message.finishReason = finishReason;
  if (isRecord(raw.turnTiming)) message.turnTiming = raw.turnTiming;
  for (const flag of ["steering", "synthetic", "developer"] as const) if (raw[flag] === true) message[flag] = true;
  for (const field of ["attribution", "displayText", "displaySource"] as const) {
    const value = nonEmptyText(raw[field]);
    if (value) message[field] = value;
  }
  return message;
}

function replaceParts(ctx: ReduceContext, message: SessionMessage, raw: Payload): void {
  const previous = new Map(message.parts.map((p) => [`${p.kind}\u0000${p.id}`, p]));
  let gainedEnd = false;
  const next = convertParts(raw.parts).map((part) => {
    if (!isTextPart(part)) return part;
    const old = previous.get(`${part.kind}\u0000${part.id}`);
    const startedAt = old && isTextPart(old) ? old.startedAt : undefined;
    if (startedAt !== undefined) part.startedAt = startedAt;
    if (part.kind === "thinking") {
      const oldEnd = old && isTextPart(old) ? old.endedAt : undefined;
      part.endedAt = oldEnd ?? ctx.now();
      if (oldEnd === undefined) gainedEnd = true;
    }
    return part;
  });
  if (!gainedEnd && JSON.stringify(next) === JSON.stringify(message.parts)) return;
  const layoutChanged = layoutSignature(next) !== layoutSignature(message.parts);
  message.parts = next;
  if (layoutChanged) touchStructure(ctx);
  if (message.role === "user" && message.localAttachments && next.some((p) => p.kind === "image" || p.kind === "attachment")) {
    delete message.localAttachments;
  }
}

function mergeKnown(ctx: ReduceContext, message: SessionMessage, raw: Payload, ended: boolean): void {
  const { state } = ctx;
  const pending = message.role === "user" && raw.queued === true;
  if (Boolean(message.pending) !== pending) {
    const wasPending = Boolean(message.pending);
    if (pending) message.pending = true;
    else delete message.pending;
    touchPending(ctx);
    if (wasPending && !state.projecting) {
      const index = timelineIndex(state, "message", message.id);
      if (index >= 0 && index !== state.timeline.length - 1) {
        state.timeline.splice(index, 1);
        state.timeline.push({ type: "message", id: message.id });
        touchStructure(ctx);
      }
    }
  }
  message.streaming = message.role === "assistant" && !ended;
  for (const flag of ["steering", "synthetic", "developer"] as const) if (raw[flag] === true) message[flag] = true;
  for (const field of ["attribution", "displayText", "displaySource"] as const) {
    const value = nonEmptyText(raw[field]);
    if (value && value !== message[field]) message[field] = value;
  }
  if (ended) {
    replaceParts(ctx, message, raw);
    if (isRecord(raw.usage) && JSON.stringify(raw.usage) !== JSON.stringify(message.usage)) message.usage = raw.usage as TokenUsage;
    const finishReason = nonEmptyText(raw.finishReason);
    if (finishReason) message.finishReason = finishReason;
    if (isRecord(raw.turnTiming)) message.turnTiming = raw.turnTiming;
  } else if (message.parts.length === 0) {
    const parts = convertParts(raw.parts);
    if (parts.length > 0) {
      message.parts = parts;
      touchStructure(ctx);
    }
  }
  touchMessage(ctx, message.id);
}

/** Merges an engine message into the store (start: not ended; end: ended). */
export function mergeMessage(ctx: ReduceContext, raw: Payload, ended: boolean): SessionMessage | undefined {
  const { state } = ctx;
  const id = nonEmptyText(raw.id);
  if (!id) return undefined;
  const role = text(raw.role) ?? "assistant";
  let message = state.messages.get(id);
  if (!message && role === "user" && !state.projecting) {
    const optimistic = matchOptimistic(state, raw);
    if (optimistic) {
      rekeyMessage(ctx, optimistic.id, id);
      message = optimistic;
    }
  }
  if (!message) {
    message = newMessage(raw, id, role, ended);
    appendMessage(ctx, message);
    return message;
  }
  mergeKnown(ctx, message, raw, ended);
  return message;
}

function joinEngineQueue(ctx: ReduceContext, message: SessionMessage, raw: Payload): void {
  if (message.role !== "user" || raw.queued !== true) return;
  if (ctx.state.engineQueue.some((item) => item.id === message.id)) return;
  ctx.state.engineQueue.push({
    id: message.id,
    text: firstTextOf(message),
    attachments: [],
    createdAt: message.createdAt,
    queue: message.steering ? "steer" : "followUp",
  });
  touchPending(ctx);
}

function takeOverPredecessor(ctx: ReduceContext, raw: Payload, id: string): void {
  const { state } = ctx;
  const previousId = nonEmptyText(raw.previousMessageId);
  if (!previousId || previousId === id || raw.role !== "assistant") return;
  const previous = state.messages.get(previousId);
  if (!previous || previous.role !== "assistant" || !previous.streaming || previous.createdAt !== raw.createdAt) return;
  sequenceRemove(state, previousId);
  state.messages.delete(id);
  rekeyMessage(ctx, previousId, id);
}

export function measureSpeed(ctx: ReduceContext, message: SessionMessage): void {
  const { state } = ctx;
  if (message.role !== "assistant" || state.measuredIds.has(message.id)) return;
  state.measuredIds.add(message.id);
  if (state.measuredIds.size > MEASURED_IDS_LIMIT) {
    state.measuredIds.clear();
    state.measuredIds.add(message.id);
  }
  const rate = rateOfFinishedMessage(message, ctx.now());
  if (rate === null) return;
  state.ratesByMessage.set(message.id, rate);
  setScalar(ctx, "lastRate", rate);
  const modelKey = modelKeyOf(state.meta);
  if (modelKey) ctx.changes.followUps.push({ kind: "modelSpeed", modelKey, rate });
}

export function applyMessageStart(ctx: ReduceContext, event: EngineEvent): void {
  const raw = payloadOf(event);
  const id = nonEmptyText(raw.id);
  if (!id) return;
  sequenceUpsert(ctx.state, id);
  const message = mergeMessage(ctx, raw, false);
  if (!message) return;
  joinEngineQueue(ctx, message, raw);
  if (message.role === "assistant") setScalar(ctx, "sending", false);
  if (hasInFlightUser(ctx.state)) ctx.changes.followUps.push({ kind: "gapSync", force: false, reason: "inflight" });
}

export function applyMessageDelta(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  setScalar(ctx, "retryBanner", null);
  const messageId = nonEmptyText(data.messageId);
  if (!messageId) return;
  sequenceTouch(ctx.state, messageId);
  const delta = data.delta;
  if (typeof delta !== "string" || delta === "") return;
  const partId = text(data.partId) ?? "";
  if (bufferDelta(ctx.state, messageId, partId, data.partType, delta, ctx.scopeSignal)) {
    ctx.changes.followUps.push({ kind: "scheduleFlush" });
  }
}

export function applyMessageEnd(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  const raw = payloadOf(event);
  const id = nonEmptyText(raw.id);
  if (!id) return;
  sequenceUpsert(state, id);
  flushDeltaBuffer(ctx);
  takeOverPredecessor(ctx, raw, id);
  const message = mergeMessage(ctx, raw, true);
  if (!message) return;
  joinEngineQueue(ctx, message, raw);
  if (message.role !== "assistant") return;
  measureSpeed(ctx, message);
  if (message.usage && state.busy) setScalar(ctx, "turnUsage", message.usage);
}

export function applyMessageRemoved(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  const id = nonEmptyText(payloadOf(event).messageId);
  if (!id) return;
  sequenceRemove(state, id);
  const queued = state.engineQueue.findIndex((item) => item.id === id);
  if (queued >= 0) {
    state.engineQueue.splice(queued, 1);
    touchPending(ctx);
  }
  const message = state.messages.get(id);
  if (!message) return;
  state.messages.delete(id);
  const index = timelineIndex(state, "message", id);
  if (index >= 0) state.timeline.splice(index, 1);
  touchStructure(ctx);
  touchMessage(ctx, id);
  if (message.pending) touchPending(ctx);
}
