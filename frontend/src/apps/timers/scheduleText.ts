// The schedule as the user reads it: the schedule's label with the weekday's name, and the loops
// left of a counting-down timer.
import { translate } from "../../foundation/i18n";
import { scheduleKindLabel } from "./timerRules";
import type { TimerSchedule } from "./timerTypes";

export function scheduleText(schedule: TimerSchedule, loopRemaining?: number | null): string {
  const { key, params } = scheduleKindLabel(schedule);
  const values = key === "timer.card.freq.week" ? { ...params, weekday: translate(`timer.form.weekday.${params.weekday}`) } : params;
  const text = translate(key, values);
  const counted = schedule.kind === "countdown" && schedule.loop?.mode === "repeat" && typeof schedule.loop.times === "number";
  return counted && typeof loopRemaining === "number" ? `${text} · ${translate("timer.card.loopRemaining", { count: loopRemaining })}` : text;
}
