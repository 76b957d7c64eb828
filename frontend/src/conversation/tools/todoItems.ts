// Todo items as the todo rows and cards read them: content (or title) and status.
import { isRecord } from "../session/engineEvent";

export interface TodoItem {
  content: string;
  status: string;
  phase?: string;
  id?: string;
}

export function todoItems(value: unknown): TodoItem[] {
  if (!Array.isArray(value)) return [];
  const items: TodoItem[] = [];
  for (const raw of value) {
    if (!isRecord(raw)) continue;
    const content = typeof raw.content === "string" && raw.content !== "" ? raw.content : typeof raw.title === "string" ? raw.title : "";
    if (!content) continue;
    const item: TodoItem = { content, status: typeof raw.status === "string" && raw.status !== "" ? raw.status : "pending" };
    if (typeof raw.phase === "string") item.phase = raw.phase;
    if (typeof raw.id === "string") item.id = raw.id;
    items.push(item);
  }
  return items;
}

export const isDone = (item: TodoItem): boolean => item.status === "completed" || item.status === "done";

export function todoProgress(items: readonly TodoItem[]): { done: number; total: number } {
  return { done: items.filter(isDone).length, total: items.length };
}

const STARTED = /开始「([^」]*)」/;

/** The item a delta says was started. */
export const startedInDelta = (delta: string): string | null => STARTED.exec(delta)?.[1] ?? null;

/** The delta text without its "开始「…」" part. */
export function deltaWithoutStart(delta: string): string {
  return delta.replace(/；?开始「[^」]*」；?/, (match) => (match.startsWith("；") && match.endsWith("；") ? "；" : "")).replace(/^；/, "");
}
