// The diff a tool card shows: from a file change's unified diff, else from the old and new strings
// of the call's arguments, else from a result text that is a unified diff.
import { isRecord } from "../session/engineEvent";

export type DiffLine = { kind: "add" | "remove" | "context"; text: string } | { kind: "gap"; text: "…" };

const CONTEXT = 3;

export function parseUnifiedDiff(text: string): DiffLine[] {
  return text.replace(/\r\n?/g, "\n").replace(/\n$/, "").split("\n").map((line): DiffLine => {
    // File headers name the files; they are neither additions nor removals.
    if (line.startsWith("+++ ") || line.startsWith("--- ")) return { kind: "context", text: line };
    if (line.startsWith("+")) return { kind: "add", text: line.slice(1) };
    if (line.startsWith("-")) return { kind: "remove", text: line.slice(1) };
    if (line.startsWith(" ")) return { kind: "context", text: line.slice(1) };
    return { kind: "context", text: line };
  });
}

const linesOf = (text: string): string[] => (text === "" ? [] : text.replace(/\r\n?/g, "\n").split("\n"));

/** Common leading and trailing lines as context (at most 3 each side), the rest removed then added. */
export function diffStrings(before: string, after: string): DiffLine[] {
  const old = linesOf(before);
  const next = linesOf(after);
  let head = 0;
  while (head < old.length && head < next.length && old[head] === next[head]) head += 1;
  let tail = 0;
  while (tail < old.length - head && tail < next.length - head && old[old.length - 1 - tail] === next[next.length - 1 - tail]) tail += 1;
  const lines: DiffLine[] = [];
  if (head > CONTEXT) lines.push({ kind: "gap", text: "…" });
  for (const text of old.slice(Math.max(0, head - CONTEXT), head)) lines.push({ kind: "context", text });
  for (const text of old.slice(head, old.length - tail)) lines.push({ kind: "remove", text });
  for (const text of next.slice(head, next.length - tail)) lines.push({ kind: "add", text });
  for (const text of old.slice(old.length - tail, old.length - tail + Math.min(tail, CONTEXT))) lines.push({ kind: "context", text });
  if (tail > CONTEXT) lines.push({ kind: "gap", text: "…" });
  return lines;
}

const changed = (lines: DiffLine[]) => lines.some((line) => line.kind === "add" || line.kind === "remove");
const pick = (a: Record<string, unknown>, ...keys: string[]): string | null => {
  for (const key of keys) if (typeof a[key] === "string") return a[key] as string;
  return null;
};

export function diffOfCall(record: { fileChanges?: unknown; args?: unknown }, resultText: string): DiffLine[] | null {
  if (Array.isArray(record.fileChanges)) {
    const change = record.fileChanges.find((item) => isRecord(item) && typeof item.diff === "string" && item.diff.trim() !== "");
    if (isRecord(change)) {
      const lines = parseUnifiedDiff(change.diff as string);
      if (changed(lines)) return lines;
    }
  }
  const a = isRecord(record.args) ? record.args : {};
  const before = pick(a, "oldString", "old_string");
  const after = pick(a, "newString", "new_string");
  if (before !== null || after !== null) {
    const lines = diffStrings(before ?? "", after ?? "");
    if (changed(lines)) return lines;
  }
  if (/^(@@ |--- )/m.test(resultText)) {
    const lines = parseUnifiedDiff(resultText);
    if (changed(lines)) return lines;
  }
  return null;
}
