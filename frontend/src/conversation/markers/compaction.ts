// The numbers of a compaction card: tokens as "120.0k", and the share the compaction saved.

export const compactTokens = (value: number): string => (value >= 1000 ? `${(value / 1000).toFixed(1)}k` : String(value));

/** "<before> → <after>", else the before count alone, else null. */
export function tokenChange(before: number | undefined, after: number | undefined): string | null {
  if (before === undefined) return null;
  return after === undefined ? compactTokens(before) : `${compactTokens(before)} → ${compactTokens(after)}`;
}

export function savedPercent(before: number | undefined, after: number | undefined): number | null {
  if (before === undefined || after === undefined || !(before > 0) || after < 0 || after > before) return null;
  return Math.round((1 - after / before) * 100);
}

export const finiteNumber = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
