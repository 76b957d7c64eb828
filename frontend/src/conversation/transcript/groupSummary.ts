// Texts of a group row's summary line: the per-category counts, and the line each
// `display.toolGroupStyle` shows.
import { translate } from "../../foundation/i18n/translate";
import type { GroupCounts, ToolCategory } from "./rowTypes";

export type ToolGroupStyle = "count" | "icons" | "grouped" | "recent";

export function toolGroupStyle(value: unknown): ToolGroupStyle {
  return value === "icons" || value === "grouped" || value === "recent" ? value : "count";
}

const ORDER: ToolCategory[] = ["read", "run", "search", "edit", "checkpoint", "other"];

/** "读取 3 个文件 · 运行 1 条命令": the categories with tools, in a fixed order. */
export function groupCountsText(counts: GroupCounts): string {
  return ORDER.filter((key) => counts[key] > 0).map((key) => translate(`session.group.${key}`, { n: counts[key] })).join(" · ");
}

export function toolTotal(counts: GroupCounts): number {
  return ORDER.reduce((sum, key) => sum + counts[key], 0);
}

/** What a group member tells its summary. */
export interface GroupMemberFacts {
  kind: "tool" | "thinking";
  /** The tool name, or "thinking". */
  name: string;
  title: string;
  running: boolean;
}

/** The "count" line: tools counted, else the thinking state. */
export function countSummary(members: readonly GroupMemberFacts[]): string {
  const tools = members.filter((member) => member.kind === "tool").length;
  if (tools > 0) return translate("session.group.count", { n: tools });
  if (members.length === 1 && members[0]!.kind === "thinking") {
    return translate(members[0]!.running ? "session.group.thinkingLive" : "session.group.thinking");
  }
  return translate("session.group.activity");
}

/** The "recent" line: the titles of the last two finished tools. */
export function recentSummary(members: readonly GroupMemberFacts[]): string {
  const tools = members.filter((member) => member.kind === "tool");
  if (tools.length === 0) return countSummary(members);
  const finished = tools.filter((member) => !member.running);
  if (finished.length === 0) return translate("session.group.recentRunning");
  return finished.slice(-2).map((member) => member.title).join(" · ");
}

/** One entry per tool name with how often it was called, in first-use order. */
export function toolNameCounts(members: readonly GroupMemberFacts[]): Array<{ name: string; count: number }> {
  const counts = new Map<string, number>();
  for (const member of members) if (member.kind === "tool") counts.set(member.name, (counts.get(member.name) ?? 0) + 1);
  return [...counts].map(([name, count]) => ({ name, count }));
}

export const ICON_SIZE = 14;
export const ICON_GAP = 6;
export const MORE_MARKER = 14;

/**
 * Which icons fit in `width`: all of them, or the first ones, a "…" marker and the newest icon
 * (which is always kept). Answers the indexes shown and whether the marker is drawn.
 */
export function fitIcons(count: number, width: number): { shown: number[]; more: boolean } {
  const all = Array.from({ length: count }, (_, index) => index);
  if (count === 0 || count * ICON_SIZE + (count - 1) * ICON_GAP <= width) return { shown: all, more: false };
  // k icons plus the marker take k·size + k·gap + marker.
  const k = Math.max(1, Math.floor((width - MORE_MARKER) / (ICON_SIZE + ICON_GAP)));
  return { shown: [...all.slice(0, k - 1), count - 1], more: true };
}
