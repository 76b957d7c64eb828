// The ranges of a Markdown text that are code (fenced blocks, an unclosed fence running to the
// end, inline code spans), which mention parsing and trigger detection never look into.

export type Range = readonly [start: number, end: number];

export function codeRanges(text: string): Range[] {
  const ranges: Range[] = [];
  const fence = /^[ \t]{0,3}(`{3,}|~{3,})[^\n]*$/gm;
  const fences: Range[] = [];
  let open: { start: number; marker: string } | null = null;
  for (let match = fence.exec(text); match; match = fence.exec(text)) {
    const marker = match[1]!;
    if (!open) open = { start: match.index, marker };
    else if (marker[0] === open.marker[0] && marker.length >= open.marker.length && match[0].trim() === marker) {
      fences.push([open.start, match.index + match[0].length]);
      open = null;
    }
  }
  if (open) fences.push([open.start, text.length]);
  // Inline code between the fenced blocks: a run of backticks closed by a run of the same length.
  let cursor = 0;
  const gaps: Range[] = [];
  for (const [start, end] of fences) {
    gaps.push([cursor, start]);
    cursor = end;
  }
  gaps.push([cursor, text.length]);
  for (const [from, to] of gaps) {
    const part = text.slice(from, to);
    const tick = /`+/g;
    for (let match = tick.exec(part); match; match = tick.exec(part)) {
      const run = match[0];
      const close = new RegExp(`(?<!\`)${run}(?!\`)`, "g");
      close.lastIndex = match.index + run.length;
      const end = close.exec(part);
      if (!end) continue;
      ranges.push([from + match.index, from + end.index + run.length]);
      tick.lastIndex = end.index + run.length;
    }
  }
  return [...fences, ...ranges].sort((a, b) => a[0] - b[0]);
}

export const inRanges = (ranges: readonly Range[], position: number) => ranges.some(([start, end]) => position >= start && position < end);
