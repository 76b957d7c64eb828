// The context meter's figures: percent, colour, token counts, cost and speed as shown.

export const AMBER = "#e8a13c";
export const AMBER_FROM_PERCENT = 70;

export function contextPercent(used: number, limit: number): number {
  if (!(limit > 0)) return 0;
  return Math.min(100, Math.round((Math.max(0, used) / limit) * 100));
}

/** 1,000 and more as "<x.x>k", else the number. */
export function kilo(value: number): string {
  return value >= 1000 ? `${(value / 1000).toFixed(1)}k` : String(Math.round(value));
}

/** "$<x.xx>" from one dollar on, "$<x.xxx>" below. */
export function dollars(value: number): string {
  return `$${value.toFixed(value >= 1 ? 2 : 3)}`;
}

/** Tokens per minute shown as hundreds with one decimal, "~" while live, "—" without a value. */
export function speedText(speed: { tokPerMin: number; live: boolean } | null): string {
  if (!speed || !Number.isFinite(speed.tokPerMin)) return "—";
  return `${speed.live ? "~" : ""}${(speed.tokPerMin / 100).toFixed(1)}`;
}

export interface ContextStats {
  contextUsed: number;
  contextLimit: number;
  inputTokens: number;
  outputTokens: number;
  cacheRead: number;
  cacheWrite: number;
  cost: number;
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The session's `stats` read leniently (missing figures count 0). */
export function readStats(stats: unknown): ContextStats {
  const s = (stats && typeof stats === "object" ? stats : {}) as Record<string, unknown>;
  const tokens = (s.tokens && typeof s.tokens === "object" ? s.tokens : {}) as Record<string, unknown>;
  return {
    contextUsed: num(s.contextUsed ?? s.contextTokens),
    contextLimit: num(s.contextLimit ?? s.contextWindow),
    inputTokens: num(s.inputTokens ?? tokens.input),
    outputTokens: num(s.outputTokens ?? tokens.output),
    cacheRead: num(s.cacheRead ?? s.cacheReadTokens ?? tokens.cacheRead),
    cacheWrite: num(s.cacheWrite ?? s.cacheWriteTokens ?? tokens.cacheWrite),
    cost: num(s.cost),
  };
}
