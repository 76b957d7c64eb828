// What the status dock shows, as plain functions over the store's records: changes by turn, todo
// groups, the loop chip's text, the queue items' status, subagent counts and fitting the chip
// row to its width.
import type { SessionMessage, SubagentRecord, TimelineEntry, ToolRecord } from "../session/records";
import type { LoopSnapshot } from "../session/send/loop";

export interface FileChange {
  toolCallId: string;
  path: string;
  additions: number;
  deletions: number;
  tool: string;
  diff?: string;
}

export interface TurnChanges {
  /** The user message id, or "pre" for changes before the first user message. */
  key: string;
  preview: string;
  files: FileChange[];
  additions: number;
  deletions: number;
}

const PREVIEW_LENGTH = 60;
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0);

function firstLine(message: SessionMessage): string {
  const text = message.parts.map((part) => ("text" in part && part.kind === "text" && typeof part.text === "string" ? part.text : "")).join("\n");
  const line = text.split("\n").map((l) => l.trim()).find((l) => l !== "") ?? "";
  const chars = Array.from(line);
  return chars.length > PREVIEW_LENGTH ? `${chars.slice(0, PREVIEW_LENGTH).join("")}…` : line;
}

function toolChanges(tool: ToolRecord | undefined): FileChange[] {
  if (!tool || !Array.isArray(tool.fileChanges)) return [];
  const changes: FileChange[] = [];
  for (const change of tool.fileChanges as Record<string, unknown>[]) {
    if (!change || typeof change.path !== "string" || change.path === "") continue;
    const entry: FileChange = {
      toolCallId: tool.toolCallId,
      path: change.path,
      additions: count(change.additions),
      deletions: count(change.deletions),
      tool: tool.tool ?? "",
    };
    if (typeof change.diff === "string" && change.diff !== "") entry.diff = change.diff;
    changes.push(entry);
  }
  return changes;
}

/** The file changes of the transcript, one entry per user turn that changed files. */
export function changesByTurn(
  timeline: readonly TimelineEntry[],
  getMessage: (id: string) => SessionMessage | undefined,
  getTool: (id: string) => ToolRecord | undefined,
): TurnChanges[] {
  const turns: TurnChanges[] = [];
  // A turn's entry (and its preview) is made at its first file change: this runs over the whole
  // transcript on every change, and most turns change no file.
  let prompt: SessionMessage | null = null;
  let current: TurnChanges | null = null;
  for (const entry of timeline) {
    if (entry.type !== "message") continue;
    const message = getMessage(entry.id);
    if (!message) continue;
    if (message.role === "user") {
      prompt = message;
      current = null;
      continue;
    }
    if (message.role !== "assistant") continue;
    for (const part of message.parts) {
      if (part.kind !== "tool") continue;
      for (const change of toolChanges(getTool((part as { toolCallId: string }).toolCallId))) {
        if (!current) {
          current = { key: prompt?.id ?? "pre", preview: prompt ? firstLine(prompt) : "", files: [], additions: 0, deletions: 0 };
          turns.push(current);
        }
        current.files.push(change);
        current.additions += change.additions;
        current.deletions += change.deletions;
      }
    }
  }
  return turns;
}

export interface TodoItem {
  id: string;
  content: string;
  done: boolean;
  phase: string | null;
}

export interface TodoGroup {
  phase: string | null;
  items: TodoItem[];
  done: number;
}

export function todoItems(todos: readonly unknown[]): TodoItem[] {
  return todos.flatMap((todo, index) => {
    if (!todo || typeof todo !== "object") return [];
    const record = todo as Record<string, unknown>;
    const content = [record.content, record.text, record.title].find((value) => typeof value === "string") as string | undefined;
    const phase = typeof record.phase === "string" && record.phase.trim() !== "" ? record.phase : null;
    return [{ id: typeof record.id === "string" ? record.id : String(index), content: content ?? "", done: record.status === "completed", phase }];
  });
}

/** Items grouped by phase, groups in the order of their first item. */
export function todoGroups(items: readonly TodoItem[]): TodoGroup[] {
  const groups = new Map<string | null, TodoGroup>();
  for (const item of items) {
    let group = groups.get(item.phase);
    if (!group) groups.set(item.phase, (group = { phase: item.phase, items: [], done: 0 }));
    group.items.push(item);
    if (item.done) group.done += 1;
  }
  return [...groups.values()];
}

export type LoopChipText =
  | { key: "loop.armed" | "loop.paused"; values?: undefined }
  | { key: "loop.roundOf"; values: { n: number; max: number } }
  | { key: "loop.remaining"; values: { mmss: string } }
  | { key: "loop.round"; values: { n: number } };

export function loopChipText(loop: LoopSnapshot, now: number): LoopChipText {
  if (loop.phase === "armed") return { key: "loop.armed" };
  if (loop.phase === "paused") return { key: "loop.paused" };
  const n = loop.rounds + 1;
  if (loop.limit?.kind === "count") return { key: "loop.roundOf", values: { n, max: loop.limit.max } };
  if (loop.limit?.kind === "duration" && loop.deadline !== null) {
    const left = Math.max(0, Math.ceil((loop.deadline - now) / 1000));
    const mmss = `${Math.floor(left / 60)}:${String(left % 60).padStart(2, "0")}`;
    return { key: "loop.remaining", values: { mmss } };
  }
  return { key: "loop.round", values: { n } };
}

export type QueueStatusKey = "session.queue.held" | "session.queue.paused" | "session.queue.followUp" | "session.queue.engineOwned";

/** A queued prompt's status line: held locally, engine follow-ups (paused while the engine is idle), steering. */
export function queueStatusKey(item: { held?: boolean; queue?: string }, busy: boolean): QueueStatusKey {
  if (item.held) return "session.queue.held";
  if (item.queue === "followUp") return busy ? "session.queue.followUp" : "session.queue.paused";
  return "session.queue.engineOwned";
}

const FINISHED = new Set(["done", "yielded", "parked"]);

export function subagentCounts(list: readonly SubagentRecord[]): { running: number; finished: number; total: number; allDone: boolean } {
  const running = list.filter((s) => s.status === "running").length;
  const finished = list.filter((s) => s.status !== "running").length;
  return { running, finished, total: list.length, allDone: list.length > 0 && list.every((s) => FINISHED.has(s.status)) };
}

/**
 * How many chips, from the first, show as icons only so the row fits: full widths and icon
 * widths per chip, the row's gap and the room there is.
 */
export function compactedChipCount(full: readonly number[], icon: readonly number[], gap: number, available: number): number {
  const gaps = Math.max(0, full.length - 1) * gap;
  let width = full.reduce((sum, w) => sum + w, 0) + gaps;
  let compacted = 0;
  while (width > available && compacted < full.length) {
    width -= full[compacted]! - (icon[compacted] ?? 0);
    compacted += 1;
  }
  return compacted;
}
