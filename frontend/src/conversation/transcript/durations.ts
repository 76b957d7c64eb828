// Duration and count texts of the transcript: turn durations, thinking durations and token counts.
import type { Language } from "../../foundation/i18n";

/** "1小时2分3秒" in Chinese, "1h 2m 3s" in English; zero units are left out. */
export function formatTurnDuration(ms: number, language: Language): string {
  const total = Math.max(0, Math.round(ms / 1000));
  const units: Array<[number, string, string]> = [
    [Math.floor(total / 3600), "小时", "h"],
    [Math.floor((total % 3600) / 60), "分", "m"],
    [total % 60, "秒", "s"],
  ];
  const shown = units.filter(([value]) => value > 0);
  const parts = (shown.length > 0 ? shown : [units[2]!]).map(([value, zh, en]) => `${value}${language === "en" ? en : zh}`);
  return parts.join(language === "en" ? " " : "");
}

/** The turn's duration when `turnTiming` is consistent (end not before start, duration their difference). */
export function validTurnDuration(timing: unknown): number | null {
  if (typeof timing !== "object" || timing === null) return null;
  const { startedAt, endedAt, durationMs } = timing as Record<string, unknown>;
  if (![startedAt, endedAt, durationMs].every((value) => typeof value === "number" && Number.isFinite(value))) return null;
  const start = startedAt as number;
  const end = endedAt as number;
  if (end < start || durationMs !== end - start) return null;
  return durationMs as number;
}

/** Thinking durations: "3.4s" and "5s" under ten seconds, "42s" under a minute, else "mm:ss". */
export function formatThinkingDuration(ms: number): string {
  const seconds = Math.max(0, ms) / 1000;
  if (seconds < 10) {
    const tenths = Math.floor(seconds * 10) / 10;
    return `${Number.isInteger(tenths) ? tenths.toFixed(0) : tenths.toFixed(1)}s`;
  }
  if (seconds < 60) return `${Math.floor(seconds)}s`;
  const whole = Math.floor(seconds);
  return `${String(Math.floor(whole / 60)).padStart(2, "0")}:${String(whole % 60).padStart(2, "0")}`;
}

/** Elapsed time of the busy row: "42s", "3:05", "1:02:03". */
export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  if (total < 60) return `${total}s`;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

/** Token counts: "1.2k" above 999. */
export function formatTokens(count: number): string {
  return count > 999 ? `${(count / 1000).toFixed(1)}k` : String(Math.max(0, Math.round(count)));
}
