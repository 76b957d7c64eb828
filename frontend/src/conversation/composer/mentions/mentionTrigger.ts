// Finding the "#" or "@" that opens a mention picker: the last trigger before the caret whose
// query (the text up to the caret) has no blanks, and which is no e-mail address, no escaped
// character and not inside code, a link or a URL.
import { codeRanges, inRanges, type Range } from "./codeRanges";

export interface MentionTrigger {
  start: number;
  query: string;
}

const LINK = /\[(?:\\[\s\S]|[^\\[\]])*\]\([^()\s]*\)/g;
const URL = /(?:https?:\/\/|mailto:|www\.)\S*/gi;
const EMAIL_BEFORE = /[\p{L}\p{N}._%+-]/u;

function rangesOf(pattern: RegExp, text: string): Range[] {
  return [...text.matchAll(pattern)].map((match) => [match.index, match.index + match[0].length] as const);
}

export function findMentionTrigger(text: string, caret: number, trigger: "@" | "#"): MentionTrigger | null {
  if (!Number.isInteger(caret) || caret < 0 || caret > text.length) return null;
  const start = text.lastIndexOf(trigger, caret - 1);
  if (start < 0) return null;
  const query = text.slice(start + 1, caret);
  if (/[\s@#]/.test(query)) return null;
  let backslashes = 0;
  while (text[start - 1 - backslashes] === "\\") backslashes += 1;
  if (backslashes % 2 === 1) return null;
  if (trigger === "@" && start > 0 && EMAIL_BEFORE.test(text[start - 1]!)) return null;
  const covered = [...codeRanges(text), ...rangesOf(LINK, text), ...rangesOf(URL, text)];
  if (inRanges(covered, start)) return null;
  return { start, query };
}
