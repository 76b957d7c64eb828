// Subagents: their records, progress, end and state changes, their own messages and output rates.
import { finite, isRecord, list, nonEmptyText, payloadOf, text, type EngineEvent, type Payload } from "../engineEvent";
import type { SubagentRecord, SubagentStatus } from "../records";
import { measuredRate } from "../speed";
import type { ReduceContext } from "./context";

function touchSubagent(ctx: ReduceContext, id: string, event: EngineEvent): void {
  ctx.changes.subagents.add(id);
  ctx.changes.subagentList = true;
  noteEvent(ctx, id, event);
}

function noteEvent(ctx: ReduceContext, id: string, event: EngineEvent): void {
  const ts = finite(event.ts);
  if (ts !== undefined) ctx.state.subagentLastEventAt.set(id, ts);
}

export function applySubagentStart(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const id = nonEmptyText(data.subagentId);
  if (!id) return;
  const status = (text(data.status) as SubagentStatus | undefined) ?? "running";
  ctx.state.subagents.set(id, { ...data, subagentId: id, status });
  touchSubagent(ctx, id, event);
}

function known(ctx: ReduceContext, data: Payload): SubagentRecord | undefined {
  return ctx.state.subagents.get(text(data.subagentId) ?? "");
}

export function applySubagentProgress(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const record = known(ctx, data);
  if (!record) return;
  record.lastText = text(data.lastText) ?? "";
  record.recentTools = list(data.recentTools);
  record.toolCount = finite(data.toolCount) ?? 0;
  record.tokens = data.tokens;
  record.cost = data.cost;
  record.durationMs = data.durationMs;
  if (data.contextTokens !== undefined) record.contextTokens = data.contextTokens;
  const currentTool = nonEmptyText(data.currentTool);
  if (currentTool) {
    record.currentTool = currentTool;
    record.currentToolDetail = data.currentToolDetail;
  } else {
    delete record.currentTool;
    delete record.currentToolDetail;
  }
  if (data.resolvedModel !== undefined) record.model = data.resolvedModel;
  for (const key of ["task", "identity", "nickname"] as const) if (data[key] !== undefined) record[key] = data[key];
  touchSubagent(ctx, record.subagentId, event);
}

export function applySubagentEnd(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const record = known(ctx, data);
  if (!record) return;
  if (record.status !== "yielded" && record.status !== "parked") {
    record.status = data.status === "completed" ? "done" : data.status === "failed" ? "error" : "aborted";
  }
  record.durationMs = data.durationMs;
  if (data.summary !== undefined) record.summary = data.summary;
  if (data.task !== undefined) record.task = data.task;
  touchSubagent(ctx, record.subagentId, event);
}

export function applySubagentState(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const record = ctx.state.subagents.get(text(data.id) ?? "");
  const state = data.state;
  if (!record || (state !== "running" && state !== "yielded" && state !== "parked")) return;
  record.status = state;
  touchSubagent(ctx, record.subagentId, event);
}

function measure(ctx: ReduceContext, subagentId: string, message: Payload, event: EngineEvent): void {
  const usage = isRecord(message.usage) ? message.usage : {};
  const tokens = finite(usage.outputTokens) ?? 0;
  const id = message.id as string;
  if (message.role !== "assistant" || tokens <= 0) return;
  let measured = ctx.state.subagentMeasured.get(subagentId);
  if (!measured) ctx.state.subagentMeasured.set(subagentId, (measured = new Set()));
  if (measured.has(id)) return;
  measured.add(id);
  const end = finite(event.ts) ?? ctx.now();
  const rate = measuredRate(tokens, end - (finite(message.createdAt) ?? end));
  if (rate === null) return;
  ctx.state.subagentRates.set(subagentId, rate);
  ctx.changes.subagents.add(subagentId);
}

export function applySubagentMessage(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const subagentId = nonEmptyText(data.subagentId);
  const message = data.message;
  if (!subagentId || !isRecord(message) || typeof message.id !== "string") return;
  noteEvent(ctx, subagentId, event);
  let messages = ctx.state.subagentMessages.get(subagentId);
  if (!messages) ctx.state.subagentMessages.set(subagentId, (messages = new Map()));
  const previousId = nonEmptyText(message.previousMessageId);
  const previous = previousId ? messages.get(previousId) : undefined;
  if (
    message.role === "assistant" && previous && previousId !== message.id && previous.role === "assistant" &&
    previous.finishReason === undefined && previous.createdAt === message.createdAt
  ) {
    // Replace in place: rebuild the map so the new message keeps the old one's position.
    ctx.state.subagentMessages.set(
      subagentId,
      new Map([...messages].filter(([id]) => id !== message.id).map(([id, value]) => (id === previousId ? [message.id as string, message] : [id, value]))),
    );
  } else {
    messages.set(message.id, message);
  }
  ctx.changes.subagentMessages.add(subagentId);
  measure(ctx, subagentId, message, event);
}

export function applySubagentsSnapshot(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  if (typeof data.asOf !== "number" || !Array.isArray(data.subagents)) return;
  ctx.changes.followUps.push({ kind: "mergeReconcile", payload: data });
}
