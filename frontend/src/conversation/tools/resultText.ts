// What a tool call returned, as text: the error of a failed call, else the text inside its result
// (strings and text items), else the result as indented JSON. Results that hold only structured
// data are summarised instead of dumped.
import { isRecord } from "../session/engineEvent";

const JSON_LIMIT = 4000;

const isTextItem = (item: unknown): boolean => typeof item === "string" || (isRecord(item) && item.type === "text" && typeof item.text === "string");

/** The strings and the text of {type "text"} items of a list, non-empty ones joined by newlines. */
export function textOfList(items: readonly unknown[]): string {
  const texts: string[] = [];
  for (const item of items) {
    const value = typeof item === "string" ? item : isRecord(item) && item.type === "text" && typeof item.text === "string" ? item.text : "";
    if (value !== "") texts.push(value);
  }
  return texts.join("\n");
}

function hasImageDetails(result: Record<string, unknown>): boolean {
  return Array.isArray(result.content) && isRecord(result.details) && Array.isArray(result.details.zuviImages) && result.details.zuviImages.length > 0;
}

/** The text of a result value (without looking at the call's status). */
export function textOfResult(result: unknown): string {
  if (result === undefined || result === null) return "";
  if (typeof result === "string") return result;
  if (Array.isArray(result)) return textOfList(result);
  if (isRecord(result)) {
    if (Array.isArray(result.content)) {
      const inner = textOfList(result.content);
      if (inner !== "") return inner;
    }
    if (typeof result.text === "string") return result.text;
    if (hasImageDetails(result)) return "";
    const json = JSON.stringify(result, null, 2);
    return json.length > JSON_LIMIT ? json.slice(0, JSON_LIMIT) : json;
  }
  return String(result);
}

export interface ToolOutcome {
  status: string;
  result?: unknown;
  error?: string;
}

/** The result text of a call: its error when it failed, else the text of its result. */
export function resultText(record: ToolOutcome): string {
  if (record.status === "error") return record.error ?? "";
  return textOfResult(record.result);
}

export type ResultSummary = { kind: "array"; count: number } | { kind: "object"; count: number; keys: string[] };

/** A summary for results that carry no text: a list without text items, an object without text. */
export function summarizeResult(result: unknown): ResultSummary | null {
  if (Array.isArray(result)) return result.some(isTextItem) ? null : { kind: "array", count: result.length };
  if (!isRecord(result) || typeof result.text === "string") return null;
  if (Array.isArray(result.content) && result.content.some(isTextItem)) return null;
  const keys = Object.keys(result);
  return { kind: "object", count: keys.length, keys };
}

// Colour and cursor sequences of terminals (CSI) and title/link sequences (OSC).
const TERMINAL_CODES = /\u001b\[[0-?]*[ -/]*[@-~]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)|\u001b[@-Z\\-_]/g;

export function stripTerminalCodes(text: string): string {
  return text.replace(TERMINAL_CODES, "");
}
