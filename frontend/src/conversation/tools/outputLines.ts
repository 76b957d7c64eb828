// Which lines of a long output show: the first 30 while collapsed; all of them when expanded,
// except that a very long output keeps its head and its tail around a note.

export const COLLAPSED_LINES = 30;
export const HUGE_OUTPUT_LINES = 2500;
export const HUGE_HEAD_LINES = 500;
export const HUGE_TAIL_LINES = 2000;

export interface VisibleLines<T> {
  head: T[];
  /** Lines left out in the middle (expanded huge outputs only). */
  omitted: number;
  tail: T[];
  /** Lines hidden below the collapsed head. */
  folded: number;
}

export function visibleLines<T>(lines: readonly T[], expanded: boolean, collapsedLimit = COLLAPSED_LINES): VisibleLines<T> {
  if (!expanded) {
    const head = lines.slice(0, collapsedLimit);
    return { head, omitted: 0, tail: [], folded: lines.length - head.length };
  }
  if (lines.length > HUGE_OUTPUT_LINES) {
    return {
      head: lines.slice(0, HUGE_HEAD_LINES),
      omitted: lines.length - HUGE_HEAD_LINES - HUGE_TAIL_LINES,
      tail: lines.slice(lines.length - HUGE_TAIL_LINES),
      folded: 0,
    };
  }
  return { head: [...lines], omitted: 0, tail: [], folded: 0 };
}

export const splitLines = (text: string): string[] => text.replace(/\r\n?/g, "\n").replace(/\n$/, "").split("\n");
