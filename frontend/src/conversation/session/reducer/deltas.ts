// Streamed text is buffered per message part and applied once per frame: a burst of deltas costs
// one flush, and deltas whose ledger scope closed before the flush are never shown.
import type { DeltaEntry, SessionState } from "../state";
import type { MessagePart, TextPart } from "../records";
import { touchMessage, touchStructure, type ReduceContext } from "./context";

/** Buffers one delta; returns whether it was the first since the last flush. */
export function bufferDelta(
  state: SessionState,
  messageId: string,
  partId: string,
  partType: unknown,
  delta: string,
  signal: AbortSignal | undefined,
): boolean {
  const first = state.deltaBuffer.size === 0;
  const key = `${messageId}\u0000${partId}`;
  let entry = state.deltaBuffer.get(key);
  if (!entry) {
    entry = { messageId, partId, kind: partType === "thinking" ? "thinking" : "text", contributions: [] };
    state.deltaBuffer.set(key, entry);
  }
  entry.contributions.push(signal ? { text: delta, signal } : { text: delta });
  return first;
}

export function hasBufferedText(state: SessionState): boolean {
  return state.deltaBuffer.size > 0;
}

/** Whether new text changes the transcript's layout: first text, or a text part leaving ".". */
function changesLayout(part: TextPart, before: string): boolean {
  const was = before.trim();
  const now = part.text.trim();
  return (was === "" && now !== "") || (part.kind === "text" && was === "." && now !== ".");
}

function applyEntry(ctx: ReduceContext, entry: DeltaEntry): void {
  let joined = "";
  for (const contribution of entry.contributions) if (!contribution.signal?.aborted) joined += contribution.text;
  if (joined === "") return;
  const message = ctx.state.messages.get(entry.messageId);
  if (!message) return;
  let part = message.parts.find((p): p is TextPart => p.id === entry.partId && p.kind === entry.kind);
  if (!part) {
    part = { id: entry.partId, kind: entry.kind, text: "", startedAt: ctx.now() };
    message.parts = [...message.parts, part as MessagePart];
  } else if (part.startedAt === undefined && part.text === "") {
    part.startedAt = ctx.now();
  }
  const before = part.text;
  part.text += joined;
  if (changesLayout(part, before)) touchStructure(ctx);
  touchMessage(ctx, message.id);
}

/** Applies and empties the buffer. */
export function flushDeltaBuffer(ctx: ReduceContext): void {
  const entries = [...ctx.state.deltaBuffer.values()];
  ctx.state.deltaBuffer.clear();
  for (const entry of entries) applyEntry(ctx, entry);
}

