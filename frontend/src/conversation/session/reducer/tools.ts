// Tool calls: start (with the rules that keep a finished "ask" finished), streamed partial
// results, and the end with its status, error or result.
import { translate } from "../../../foundation/i18n";
import { isRecord, list, nonEmptyText, payloadOf, text, type EngineEvent, type Payload } from "../engineEvent";
import type { ToolRecord } from "../records";
import {
  lastAssistantMessage, setScalar, touchMessage, touchStructure, touchTool, type ReduceContext,
} from "./context";

function ofOtherSession(ctx: ReduceContext, event: EngineEvent): boolean {
  return typeof event.sessionId === "string" && event.sessionId !== "" && event.sessionId !== ctx.state.sessionId;
}

function questionsOf(args: unknown): unknown {
  return isRecord(args) ? args.questions : undefined;
}

function askStartIgnored(ctx: ReduceContext, event: EngineEvent, data: Payload, toolCallId: string): boolean {
  if (ofOtherSession(ctx, event)) return true;
  if (ctx.state.finishedAsks.has(toolCallId)) return true;
  const record = ctx.state.tools.get(toolCallId);
  if (!record || record.status === "running") return false;
  const reopensHistory =
    record.historyResultMissing === true &&
    JSON.stringify(questionsOf(data.args)) === JSON.stringify(questionsOf(record.args));
  return !reopensHistory;
}

function attachToolPart(ctx: ReduceContext, record: ToolRecord): void {
  const { state } = ctx;
  const message = (record.messageId ? state.messages.get(record.messageId) : undefined) ?? lastAssistantMessage(state);
  if (!message || message.parts.some((p) => p.kind === "tool" && p.toolCallId === record.toolCallId)) return;
  message.parts = [...message.parts, { id: `pt_${record.toolCallId}`, kind: "tool", toolCallId: record.toolCallId }];
  touchMessage(ctx, message.id);
  touchStructure(ctx);
}

export function applyToolStart(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const toolCallId = nonEmptyText(data.toolCallId);
  if (!toolCallId) return;
  if (data.tool === "ask" && askStartIgnored(ctx, event, data, toolCallId)) return;
  setScalar(ctx, "retryBanner", null);
  const { historyResultMissing: _dropped, ...fields } = data;
  const record: ToolRecord = { ...fields, toolCallId, status: "running" };
  ctx.state.tools.set(toolCallId, record);
  touchTool(ctx, toolCallId);
  attachToolPart(ctx, record);
}

function partialText(partial: unknown): string | undefined {
  if (typeof partial === "string") return partial;
  if (!isRecord(partial)) return undefined;
  if (Array.isArray(partial.content)) {
    const texts: string[] = [];
    for (const item of partial.content) {
      if (typeof item === "string") texts.push(item);
      else if (isRecord(item) && item.type === "text" && typeof item.text === "string") texts.push(item.text);
    }
    return texts.join("\n");
  }
  return text(partial.text);
}

function resultText(result: unknown): string | undefined {
  return partialText(result);
}

function detailsOf(value: unknown): Payload | undefined {
  return isRecord(value) && isRecord(value.details) ? value.details : undefined;
}

function jobIdOf(value: unknown): unknown {
  const details = detailsOf(value);
  return details && isRecord(details.async) ? details.async.jobId : undefined;
}

export function applyToolUpdate(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const record = ctx.state.tools.get(text(data.toolCallId) ?? "");
  if (!record) return;
  const partial = data.partial;
  const newText = partialText(partial);
  const newDetails = detailsOf(partial);
  if (newText === undefined && !newDetails) return;
  const oldJob = jobIdOf(record.result);
  const joinedText = newText ?? resultText(record.result);
  const oldDetails = detailsOf(record.result);
  if (joinedText !== undefined && (oldDetails || newDetails)) {
    record.result = { content: [{ type: "text", text: joinedText }], details: { ...oldDetails, ...newDetails } };
  } else if (newText !== undefined) {
    record.result = newText;
  }
  touchTool(ctx, record.toolCallId);
  if (jobIdOf(record.result) !== oldJob) touchStructure(ctx);
}

function finalizeSelections(ctx: ReduceContext, toolCallId: string): void {
  for (const interaction of ctx.state.interactions.values()) {
    const submission = interaction.selectionSubmission;
    if (interaction.request.toolCallId === toolCallId && submission && !submission.finalized) {
      submission.finalized = true;
      ctx.changes.interactions = true;
    }
  }
  if (ctx.state.multiSelect?.toolCallId === toolCallId) ctx.state.multiSelect = null;
}

export function applyToolEnd(ctx: ReduceContext, event: EngineEvent): void {
  if (ofOtherSession(ctx, event)) return;
  const { state } = ctx;
  const data = payloadOf(event);
  const toolCallId = nonEmptyText(data.toolCallId);
  if (!toolCallId) return;
  finalizeSelections(ctx, toolCallId);
  const record = state.tools.get(toolCallId);
  if (!record || record.tool === "ask") state.finishedAsks.add(toolCallId);
  if (!record) {
    if (list(data.images).length > 0) ctx.changes.followUps.push({ kind: "gapSync", force: true, reason: "gap" });
    return;
  }
  const oldJob = jobIdOf(record.result);
  record.status = data.status === "success" || data.status === "running" ? data.status : "error";
  if (record.status === "error") {
    record.error = nonEmptyText(data.error) ?? translate("session.tool.failed");
  } else {
    if (data.result !== undefined) record.result = data.result;
    delete record.error;
  }
  if (typeof data.durationMs === "number") record.durationMs = data.durationMs;
  if (data.todoSnapshot !== undefined) record.todoSnapshot = data.todoSnapshot;
  if (Array.isArray(data.images)) record.images = data.images;
  if (isRecord(data.tovu) && data.tovu.fileChanges !== undefined) record.fileChanges = data.tovu.fileChanges;
  delete record.historyResultMissing;
  touchTool(ctx, toolCallId);
  if (record.tool === "ask") ctx.changes.followUps.push({ kind: "settleAskQuestion", toolCallId });
  if (record.tool === "todo" || record.tool === "ask" || jobIdOf(record.result) !== oldJob) touchStructure(ctx);
}
