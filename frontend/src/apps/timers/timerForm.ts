// The timer form's values: the defaults of a new timer, the values of an edited one, and the
// checks that turn them into the schedule and payload the daemon stores.
import { translate } from "../../foundation/i18n";
import type { Timer, TimerInput, TimerPayload, TimerSchedule } from "./timerTypes";

export type FormMode = "cron" | "countdown";
export type FormFrequency = "1h" | "12h" | "24h" | "week" | "month";
export type FormLoop = "once" | "repeatN" | "forever";

export const FREQUENCIES: ReadonlyArray<{ value: FormFrequency; key: string }> = [
  { value: "1h", key: "timer.form.freq.hourly" },
  { value: "12h", key: "timer.form.freq.halfday" },
  { value: "24h", key: "timer.form.freq.daily" },
  { value: "week", key: "timer.form.freq.weekly" },
  { value: "month", key: "timer.form.freq.monthly" },
];
export const LOOPS: readonly FormLoop[] = ["once", "repeatN", "forever"];
export const ALL_THINKING_LEVELS = ["off", "minimal", "low", "medium", "high", "xhigh", "max"] as const;
export const NAME_MAX = 60;

export interface TimerFormValues {
  step: 1 | 2;
  mode: FormMode;
  name: string;
  frequency: FormFrequency;
  weekday: number;
  monthday: number;
  time: string;
  /** Minutes, as typed. */
  duration: string;
  loop: FormLoop;
  /** Repeat count, as typed. */
  repeat: string;
  prompt: string;
  /** "providerId/modelId", or empty. */
  model: string;
  thinking: string;
  workspace: string;
  acknowledged: boolean;
}

export function newTimerForm(workspace: string | null): TimerFormValues {
  return {
    step: 1,
    mode: "cron",
    name: "",
    frequency: "24h",
    weekday: 1,
    monthday: 1,
    time: "08:00",
    duration: "30",
    loop: "once",
    repeat: "10",
    prompt: "",
    model: "",
    thinking: "max",
    workspace: workspace ?? "",
    acknowledged: false,
  };
}

export function editTimerForm(timer: Timer): TimerFormValues {
  const form = newTimerForm(null);
  const schedule = timer.schedule;
  form.step = 2;
  form.name = timer.name;
  if (schedule.kind === "countdown") {
    form.mode = "countdown";
    form.duration = String(Math.round(schedule.durationMs / 60_000));
    const times = schedule.loop?.times;
    if (schedule.loop?.mode === "repeat") {
      form.loop = times === null || times === undefined ? "forever" : "repeatN";
      if (typeof times === "number") form.repeat = String(times);
    }
  } else if (schedule.kind === "interval") {
    const every = FREQUENCIES.find((entry) => entry.value === schedule.every && entry.value !== "week" && entry.value !== "month");
    if (every) form.frequency = every.value;
  } else {
    form.frequency = schedule.unit;
    if (schedule.unit === "week") form.weekday = schedule.weekday ?? 1;
    else form.monthday = schedule.monthday ?? 1;
    form.time = schedule.time ?? "08:00";
  }
  const payload = timer.payload ?? {};
  form.prompt = payload.prompt ?? "";
  form.model = payload.providerId && payload.modelId ? `${payload.providerId}/${payload.modelId}` : "";
  form.thinking = payload.thinkingLevel ?? "max";
  form.workspace = payload.workspace ?? "";
  return form;
}

/** A day of the month as typed: 1 to 31, anything not a number 1. */
export function clampMonthday(value: unknown): number {
  const day = Math.trunc(Number(value));
  return Number.isFinite(day) && day >= 1 ? Math.min(31, day) : 1;
}

const wholeNumber = (text: string): number | null => (/^\s*\d+\s*$/.test(text) ? Number(text) : null);

function scheduleOf(form: TimerFormValues): TimerSchedule | string {
  if (form.mode === "countdown") {
    const minutes = wholeNumber(form.duration);
    if (minutes === null || minutes < 5) return translate("timer.form.durationMin");
    const durationMs = minutes * 60_000;
    if (form.loop === "once") return { kind: "countdown", durationMs, loop: { mode: "once" } };
    if (form.loop === "forever") return { kind: "countdown", durationMs, loop: { mode: "repeat", times: null } };
    const times = wholeNumber(form.repeat);
    if (times === null || times < 1 || times > 999) return "loop times 1-999";
    return { kind: "countdown", durationMs, loop: { mode: "repeat", times } };
  }
  if (form.frequency === "week") return { kind: "calendar", unit: "week", weekday: form.weekday, time: form.time };
  if (form.frequency === "month") return { kind: "calendar", unit: "month", monthday: clampMonthday(form.monthday), time: form.time };
  return { kind: "interval", every: form.frequency };
}

/** The timer the form describes, or the text of the first check it fails. */
export function submitTimerForm(form: TimerFormValues, editing: Timer | null): { input: TimerInput } | { error: string } {
  const schedule = scheduleOf(form);
  if (typeof schedule === "string") return { error: schedule };
  const name = form.name.trim();
  if (!name) return { error: translate("timer.form.name") };
  const prompt = form.prompt.trim();
  if (!prompt) return { error: translate("timer.form.prompt") };
  const slash = form.model.indexOf("/");
  if (slash <= 0 || slash === form.model.length - 1) return { error: translate("timer.form.model") };
  if (!editing && !form.acknowledged) return { error: translate("timer.form.ack") };
  const workspace = form.workspace.trim();
  if (!workspace) return { error: translate("timer.form.workspace") };
  const payload: TimerPayload = {
    prompt,
    providerId: form.model.slice(0, slash),
    modelId: form.model.slice(slash + 1),
    thinkingLevel: form.thinking,
    ...(editing?.payload?.profileId ? { profileId: editing.payload.profileId } : {}),
    workspace,
  };
  return { input: { name, schedule, payload } };
}
