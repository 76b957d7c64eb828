// Reading a stored JSON value that another page or an old version may have left oversized: a value
// longer than the reader's bound is ignored before it is parsed.
import { readStoredString } from "../../foundation/bridge";

/** The parsed value under `key`, or null when absent, unreadable, not JSON or over `maxChars`. */
export function readBoundedJson(key: string, maxChars: number): unknown {
  const text = readStoredString(key);
  if (typeof text !== "string" || text.length > maxChars) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}
