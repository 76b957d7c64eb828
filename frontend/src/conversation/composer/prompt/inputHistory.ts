// The per-workspace history of sent prompts and the rules for browsing it with the arrow keys.
import { readStoredJson, writeStoredJson } from "../../../foundation/bridge/storage";

export const INPUT_HISTORY_PREFIX = "zuvi:agent-input-history:";
export const INPUT_HISTORY_LIMIT = 100;

export const inputHistoryKey = (workspaceLabel: string) => `${INPUT_HISTORY_PREFIX}${workspaceLabel}`;

/** Oldest first: the non-blank strings of a stored value, the newest 100 of them. */
export function parseInputHistory(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is string => typeof entry === "string" && entry.trim() !== "").slice(-INPUT_HISTORY_LIMIT);
}

export const readInputHistory = (key: string): string[] => parseInputHistory(readStoredJson(key));

/** Appends the trimmed text unless it is blank or repeats the newest entry. */
export function appendInputHistory(history: readonly string[], text: string): string[] {
  const entry = text.trim();
  if (!entry || history[history.length - 1] === entry) return [...history];
  return [...history, entry].slice(-INPUT_HISTORY_LIMIT);
}

export function recordInputHistory(key: string, text: string): void {
  const history = readInputHistory(key);
  const next = appendInputHistory(history, text);
  if (next.length !== history.length || next[next.length - 1] !== history[history.length - 1]) writeStoredJson(key, next);
}

/** Index −1: not browsing; 0 is the newest entry. `saved` is the text the field held before. */
export interface InputHistoryCursor {
  index: number;
  saved: string;
}

export const IDLE_HISTORY_CURSOR: InputHistoryCursor = Object.freeze({ index: -1, saved: "" });

/**
 * One arrow key over the history. Browsing starts only from a completely empty field (a field
 * holding a blank does not count) and goes on once started. Answers the new cursor and the text
 * to show, or null when the key is not the history's.
 */
export function browseInputHistory(
  history: readonly string[],
  cursor: InputHistoryCursor,
  direction: "up" | "down",
  fieldText: string,
): { cursor: InputHistoryCursor; text: string } | null {
  const browsing = cursor.index >= 0;
  if (!browsing && fieldText !== "") return null;
  const newest = history.length - 1;
  if (direction === "up") {
    if (history.length === 0) return null;
    const next = browsing ? { index: Math.min(cursor.index + 1, newest), saved: cursor.saved } : { index: 0, saved: fieldText };
    return { cursor: next, text: history[newest - next.index]! };
  }
  if (!browsing) return null;
  if (cursor.index === 0) return { cursor: IDLE_HISTORY_CURSOR, text: cursor.saved };
  const next = { index: Math.min(cursor.index - 1, newest), saved: cursor.saved };
  return { cursor: next, text: history[newest - next.index]! };
}
