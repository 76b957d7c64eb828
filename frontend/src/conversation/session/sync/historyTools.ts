// Tool records from history pages. History never reopens an "ask" that already ended or
// overrides a record the live stream still runs with an older picture of it.
import { isRecord, list, nonEmptyText } from "../engineEvent";
import type { ToolRecord } from "../records";
import type { SessionState } from "../state";

export function historyTools(raw: unknown): ToolRecord[] {
  return list(raw)
    .filter(isRecord)
    .filter((record) => nonEmptyText(record.toolCallId) !== undefined)
    .map((record) => ({ ...record, status: record.status === "running" || record.status === "error" ? record.status : "success" }) as ToolRecord);
}

/** An "ask" record without its result never stands in for a call that ended or still runs. */
function skipsAsk(state: SessionState, record: ToolRecord): boolean {
  if (record.tool !== "ask" || !record.historyResultMissing) return false;
  return state.finishedAsks.has(record.toolCallId) || state.tools.get(record.toolCallId)?.status === "running";
}

/** Merges history records into the store's; returns the ids it changed. */
export function mergeHistoryTools(state: SessionState, records: ToolRecord[]): string[] {
  const changed: string[] = [];
  for (const record of records) {
    const id = record.toolCallId;
    const current = state.tools.get(id);
    if (record.tool === "ask") {
      if (skipsAsk(state, record)) continue;
      if (record.status !== "running") state.finishedAsks.add(id);
    }
    if (current && !(current.status === "running" && record.status !== "running")) continue;
    state.tools.set(id, record);
    changed.push(id);
  }
  return changed;
}

/**
 * Replaces the store's records with a page's: a finished record the page lacks goes unless a
 * tool part still shows it; a different one is replaced; then the page's records merge in.
 */
export function replaceHistoryTools(state: SessionState, records: ToolRecord[]): string[] {
  const changed: string[] = [];
  const fromPage = new Map(records.map((record) => [record.toolCallId, record]));
  const shown = new Set<string>();
  for (const message of state.messages.values()) for (const part of message.parts) if (part.kind === "tool") shown.add(part.toolCallId);
  for (const [id, current] of [...state.tools]) {
    const next = fromPage.get(id);
    if (!next) {
      if (current.status !== "running" && !shown.has(id)) {
        state.tools.delete(id);
        changed.push(id);
      }
    } else if (JSON.stringify(next) !== JSON.stringify(current) && !(current.status === "running" && next.status === "running") && !skipsAsk(state, next)) {
      // Replaced: the merge below takes the page's record in its place.
      state.tools.delete(id);
    }
  }
  return [...changed, ...mergeHistoryTools(state, records)];
}
