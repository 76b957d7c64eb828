// How a subagent is presented: status, labels, its descendants and their totals, and the
// figures of its header. Plain functions over `SubagentRecord`s.
import type { SubagentRecord } from "../session/records";

export type StatusTone = "success" | "danger" | "running";

export function subagentStatus(status: string | undefined): { key: string; tone: StatusTone } {
  switch (status) {
    case "done":
      return { key: "session.subagent.done", tone: "success" };
    case "yielded":
    case "parked":
      return { key: "session.subagent.yielded", tone: "success" };
    case "error":
      return { key: "session.subagent.error", tone: "danger" };
    case "aborted":
      return { key: "session.subagent.aborted", tone: "danger" };
    default:
      return { key: "session.subagent.running", tone: "running" };
  }
}

const text = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

export interface SubagentLabels {
  name: string;
  role: string;
  task: string;
}

export function subagentLabels(record: SubagentRecord): SubagentLabels {
  const nickname = text(record.nickname);
  const identity = text(record.identity);
  const name = nickname || identity || text(record.title) || text(record.agentName) || text(record.name) || record.subagentId;
  const role = nickname && identity && identity !== nickname ? identity : "";
  const task = text(record.task);
  return { name, role, task: task && task !== name ? task : "" };
}

/** The activity line: the current tool while running, else the last text, else the status text. */
export function subagentActivity(record: SubagentRecord, statusText: string, runningTool: (tool: string) => string): string {
  const tool = text(record.currentTool);
  if (record.status === "running" && tool) {
    const detail = text(record.currentToolDetail);
    return runningTool(detail ? `${tool}：${detail}` : tool);
  }
  return text(record.lastText) || statusText;
}

/** The subagents whose id starts with "<id>.", ordered by start time. */
export function descendantsOf(id: string, all: readonly SubagentRecord[]): SubagentRecord[] {
  const prefix = `${id}.`;
  const started = (record: SubagentRecord) => (typeof record.startedAt === "number" ? record.startedAt : 0);
  return all.filter((record) => record.subagentId.startsWith(prefix)).sort((a, b) => started(a) - started(b));
}

/** Further "." segments below the subagent `id`. */
export const depthBelow = (id: string, descendant: string): number => descendant.slice(id.length + 1).split(".").length;

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function totalToolCount(record: SubagentRecord, descendants: readonly SubagentRecord[]): number {
  return descendants.reduce((sum, child) => sum + num(child.toolCount), num(record.toolCount));
}

/** Subagents not nested under another one the list holds ("a.b" is nested under "a"). */
export function topLevelSubagents(all: readonly SubagentRecord[]): SubagentRecord[] {
  const ids = new Set(all.map((record) => record.subagentId));
  return all.filter((record) => {
    const segments = record.subagentId.split(".");
    for (let i = 1; i < segments.length; i += 1) if (ids.has(segments.slice(0, i).join("."))) return false;
    return true;
  });
}

export const MAX_DOTS = 5;

export function dotsOf(descendants: readonly SubagentRecord[]): { dots: StatusTone[]; more: number } {
  return {
    dots: descendants.slice(0, MAX_DOTS).map((record) => subagentStatus(record.status).tone),
    more: Math.max(0, descendants.length - MAX_DOTS),
  };
}

/** Elapsed time as "m:ss" ("h:mm:ss" from an hour on). */
export function elapsedText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = String(seconds % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

/** `durationMs`, or the time since `startedAt` while running. */
export function elapsedMs(record: SubagentRecord, now: number): number | null {
  if (record.status === "running" && typeof record.startedAt === "number") return now - record.startedAt;
  if (typeof record.durationMs === "number") return record.durationMs;
  return null;
}

/** "<x.x>k" of the context tokens, else of the tokens; null without either. */
export function contextTokensText(record: SubagentRecord): { value: string; contextKnown: boolean } | null {
  const context = record.contextTokens;
  const tokens = record.tokens;
  const value = typeof context === "number" ? context : typeof tokens === "number" ? tokens : null;
  if (value === null) return null;
  return { value: `${(value / 1000).toFixed(1)}k`, contextKnown: typeof context === "number" };
}
