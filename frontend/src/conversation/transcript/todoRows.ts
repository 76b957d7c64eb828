// Todo tool rows: each successful "todo" call that changed the list keeps its snapshot and a
// delta text saying what changed; the last call that showed no list becomes a summary row; the
// other todo calls leave the transcript.
import type { ToolRecord } from "../session/records";
import type { TodoItem, TodoSummary, ToolRow } from "./rowTypes";
import { isRecord } from "../session/engineEvent";


const DONE = new Set(["completed", "done"]);

function toItem(raw: unknown, phase?: string): TodoItem | null {
  if (!isRecord(raw)) return null;
  const content = typeof raw.content === "string" && raw.content !== "" ? raw.content : typeof raw.title === "string" ? raw.title : "";
  if (content === "") return null;
  const item: TodoItem = { content, status: typeof raw.status === "string" && raw.status !== "" ? raw.status : "pending" };
  if (phase !== undefined) item.phase = phase;
  return item;
}

function items(list: unknown, phase?: string): TodoItem[] {
  return Array.isArray(list) ? list.map((raw) => toItem(raw, phase)).filter((item): item is TodoItem => item !== null) : [];
}

/** The list a todo call shows: the record's snapshot, the result's phases, else the arguments. */
export function todoSnapshotOf(record: ToolRecord): TodoItem[] | null {
  if (isRecord(record.todoSnapshot) && Array.isArray(record.todoSnapshot.items)) return items(record.todoSnapshot.items);
  const details = isRecord(record.result) ? record.result.details : undefined;
  if (isRecord(details) && Array.isArray(details.phases)) {
    return details.phases.flatMap((phase) => {
      if (!isRecord(phase)) return [];
      return items(phase.tasks, typeof phase.name === "string" ? phase.name : "");
    });
  }
  const args = record.args;
  if (!isRecord(args) || "op" in args || "list" in args) return null;
  if (Array.isArray(args.todos)) return items(args.todos);
  if (Array.isArray(args.items)) return items(args.items);
  return null;
}

const isDone = (item: TodoItem) => DONE.has(item.status);
const progress = (list: TodoItem[]) => `（${list.filter(isDone).length}/${list.length}）`;

/** Keys items by phase and content, numbering repeated items by occurrence. */
function keyed(list: TodoItem[]): Map<string, TodoItem> {
  const seen = new Map<string, number>();
  const map = new Map<string, TodoItem>();
  for (const item of list) {
    const base = `${item.phase ?? ""}\u0000${item.content}`;
    const occurrence = seen.get(base) ?? 0;
    seen.set(base, occurrence + 1);
    map.set(`${base}\u0000${occurrence}`, item);
  }
  return map;
}

/** What changed from `previous` to `next`, with the progress suffix. */
export function todoDeltaText(previous: TodoItem[] | null, next: TodoItem[]): string {
  if (!previous) return `建立待办清单${progress(next)}`;
  const before = keyed(previous);
  const after = keyed(next);
  const newly = (status: (item: TodoItem) => boolean) =>
    [...after].filter(([key, item]) => before.has(key) && status(item) && !status(before.get(key)!)).map(([, item]) => item);
  const parts: string[] = [];
  const done = newly(isDone);
  if (done.length > 0) parts.push(`完成「${done[done.length - 1]!.content}」${done.length > 1 ? ` 等 ${done.length} 项` : ""}`);
  for (const [status, verb] of [["in_progress", "开始"], ["abandoned", "放弃"], ["blocked", "阻塞"]] as const) {
    const first = newly((item) => item.status === status)[0];
    if (first) parts.push(`${verb}「${first.content}」`);
  }
  const added = [...after.keys()].filter((key) => !before.has(key)).length;
  const removed = [...before.keys()].filter((key) => !after.has(key)).length;
  if (added > 0) parts.push(`新增 ${added} 项`);
  if (removed > 0) parts.push(`移除 ${removed} 项`);
  return `${parts.length > 0 ? parts.join("；") : "更新待办清单"}${progress(next)}`;
}

export function todoSummaryOf(list: readonly TodoItem[]): TodoSummary {
  const running = list.find((item) => item.status === "in_progress");
  const done = list.filter(isDone);
  const current = running?.content ?? done[done.length - 1]?.content;
  return { done: done.length, total: list.length, ...(current !== undefined ? { current } : {}) };
}

/**
 * Rewrites the todo rows of `rows` in place of order: changed snapshots gain their delta, the
 * last row without a new snapshot becomes the summary, the others are dropped. `sessionTodos`
 * gives the summary when no call showed a list.
 */
export function foldTodoRows<R extends { type: string }>(
  rows: R[],
  toolOf: (row: ToolRow) => ToolRecord | undefined,
  sessionTodos: unknown[],
): R[] {
  const todoRows = rows.filter((row): row is R & ToolRow => {
    if (row.type !== "tool") return false;
    const record = toolOf(row as unknown as ToolRow);
    return record?.tool === "todo" && record.status === "success";
  });
  if (todoRows.length === 0) return rows;
  const kept = new Map<R, R>();
  let previous: TodoItem[] | null = null;
  let lastPlain: (R & ToolRow) | null = null;
  for (const row of todoRows) {
    const snapshot = todoSnapshotOf(toolOf(row)!);
    if (snapshot && JSON.stringify(snapshot) !== JSON.stringify(previous)) {
      kept.set(row, { ...row, todoSnapshot: snapshot, todoDelta: todoDeltaText(previous, snapshot) });
      previous = snapshot;
    } else if (!snapshot) {
      lastPlain = row;
    }
  }
  if (lastPlain) kept.set(lastPlain, { ...lastPlain, todoSummary: todoSummaryOf(previous ?? items(sessionTodos)) });
  const todoSet = new Set<R>(todoRows);
  const out: R[] = [];
  for (const row of rows) {
    if (!todoSet.has(row)) out.push(row);
    else if (kept.has(row)) out.push(kept.get(row)!);
  }
  return out;
}
