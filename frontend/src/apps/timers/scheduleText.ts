// How timers read to the user: the schedule with its loops left, the next fire time, the week's
// token use, run lines and thinking levels. Pure: the time is always passed in.
import { currentLanguage, translate } from "../../foundation/i18n";
import { formatRelativeTime } from "../../workspace/sessions/relativeTime";
import { scheduleKindLabel } from "./timerRules";
import type { TimerRun, TimerSchedule } from "./timerTypes";

const WEEK_MS = 604_800_000;
const pad = (n: number) => String(n).padStart(2, "0");

export function scheduleText(schedule: TimerSchedule, loopRemaining?: number | null): string {
  const { key, params } = scheduleKindLabel(schedule);
  const values = key === "timer.card.freq.week" ? { ...params, weekday: translate(`timer.form.weekday.${params.weekday}`) } : params;
  const text = translate(key, values);
  const counted = schedule.kind === "countdown" && schedule.loop?.mode === "repeat" && typeof schedule.loop.times === "number";
  return counted && typeof loopRemaining === "number" ? `${text} · ${translate("timer.card.loopRemaining", { count: loopRemaining })}` : text;
}

/** When a timer fires next: due, in minutes, in hours (below two days), else its local date. */
export function nextFireText(time: number, now: number): string {
  if (time <= now) return translate("timer.card.dueNow");
  const minutes = Math.round((time - now) / 60_000);
  if (minutes < 60) return translate("timer.card.inMinutes", { m: minutes });
  const hours = Math.round(minutes / 60);
  if (hours < 48) return translate("timer.card.inHours", { h: hours });
  const at = new Date(time);
  return `${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

const runTokens = (run: TimerRun): number | null =>
  run.usage ? (Number(run.usage.inputTokens) || 0) + (Number(run.usage.outputTokens) || 0) : null;

/** Tokens of the runs fired in the last 7 days; null (not 0) when no such run has usage. */
export function weekTokens(runs: readonly TimerRun[], now: number): number | null {
  let total: number | null = null;
  for (const run of runs) {
    const tokens = runTokens(run);
    if (tokens === null || now - run.firedAt > WEEK_MS) continue;
    total = (total ?? 0) + tokens;
  }
  return total;
}

/** 999 → "999", 1234 → "1.2k", 12345 → "12k". */
export function compactCount(n: number): string {
  if (n < 1_000) return String(n);
  return n < 10_000 ? `${(n / 1_000).toFixed(1)}k` : `${Math.round(n / 1_000)}k`;
}

export type StatusColour = "success" | "danger" | "muted";

export function runStatusColour(status: string): StatusColour {
  if (status === "running" || status === "pending" || status === "completed") return "success";
  if (status === "error" || status === "aborted") return "danger";
  return "muted";
}

/** The background class of a status dot in a colour. */
export const dotClass = (colour: StatusColour): string => ({ success: "bg-success", danger: "bg-danger", muted: "bg-muted" })[colour];

function runDuration(run: TimerRun): string {
  if (typeof run.finishedAt !== "number") return "";
  const seconds = Math.max(0, Math.round((run.finishedAt - run.firedAt) / 1_000));
  return seconds >= 60 ? `${Math.floor(seconds / 60)}m${pad(seconds % 60)}s` : `${seconds}s`;
}

/** A run's line: when it fired, its source, how long it took and its tokens. */
export function runLine(run: TimerRun, now: number): string {
  const tokens = runTokens(run);
  return [
    formatRelativeTime(run.firedAt, now, currentLanguage()),
    run.source ? translate(`timer.run.source.${run.source}`) : "",
    runDuration(run),
    tokens === null ? "" : `≈${compactCount(tokens)} tokens`,
  ]
    .filter(Boolean)
    .join(" · ");
}

const THINKING_LEVELS = ["off", "minimal", "low", "medium", "high", "xhigh", "max"];

export function thinkingLabel(level: string): string {
  return THINKING_LEVELS.includes(level) ? translate(`timer.thinking.${level}`) : level;
}
