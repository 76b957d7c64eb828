// The small pure rules of timers: slot ids, when a timer is due, the instruction every timer
// prompt starts with, and the schedule's label.
import type { Timer, TimerSchedule } from "./timerTypes";

export const TICK_MS = 30_000;
export const LEASE_HEARTBEAT_MS = 5_000;
export const LEASE_STALE_MS = 15_000;
export const OVERDUE_MARGIN_MS = 30_000;
export const MAX_RUNNING = 2;
export const CLOCK_JUMP_MS = 60_000;
export const MAX_FAILURES = 5;
export const MAX_PENDING_REPORTS = 20;
export const SUMMARY_MAX_CHARS = 500;

/** A run's slot: the timer and the fire time it answers. */
export const slotIdFor = (timerId: string, fireAt: number): string => `${timerId}:${fireAt}`;

export const isDue = (timer: Pick<Timer, "enabled" | "nextFireAt">, now: number): boolean =>
  timer.enabled === true && typeof timer.nextFireAt === "number" && timer.nextFireAt <= now;

export const isOverdue = (timer: Pick<Timer, "enabled" | "nextFireAt">, now: number): boolean =>
  timer.enabled === true && typeof timer.nextFireAt === "number" && timer.nextFireAt < now - OVERDUE_MARGIN_MS;

/** How long a timer waits after `failures` failures in a row: 5 minutes doubling, at most 4 hours. */
export const backoffMs = (failures: number): number => Math.min(14_400_000, 300_000 * 2 ** (failures - 1));

/** The instruction put before every timer prompt, followed by one empty line. */
export function buildTimerSystemPrompt(id: string, name: string): string {
  return (
    `【系统指令】你是「定时任务系统」创建的执行代理（定时器 ID：${id}，名称：「${name}」），当前没有用户在与你对话。\n` +
    "规则：\n" +
    "1. 你是谁：本会话由定时任务自动创建，不是用户发起。不要向用户提问（提问通道不可用），自主完成目标；遇到需要选择的场景按最合理方案继续，不要等待确认。\n" +
    `2. 任务完成后，调用命令「zuvi timer result ${id} --summary "一句话标题" --body "正文内容"」把结果退回定时器：--summary 是一句话标题（显示在定时器卡片的记录列表里），--body 是正文（完整结论/报告，可多行；较长时写入文件后用 --body-file <路径> 传）。可多次调用，最后一次为准。\n` +
    `3. 你可以用「zuvi timer get ${id}」查看本定时器的配置与执行记录；任务要求停止时用「zuvi timer stop ${id}」。\n` +
    "4. 结尾给出简洁结论。\n\n"
  );
}

export interface ScheduleLabel {
  key: string;
  params: Record<string, string | number>;
}

/** The dictionary key of a schedule and its values (a weekday stays its number 1 to 7). */
export function scheduleKindLabel(schedule: TimerSchedule): ScheduleLabel {
  if (schedule.kind === "interval") return { key: `timer.card.freq.${schedule.every}`, params: {} };
  if (schedule.kind === "calendar") {
    const time = schedule.time ?? "";
    return schedule.unit === "week"
      ? { key: "timer.card.freq.week", params: { weekday: schedule.weekday ?? 1, time } }
      : { key: "timer.card.freq.month", params: { day: schedule.monthday ?? 1, time } };
  }
  const duration = Math.round((schedule.durationMs ?? 0) / 60_000);
  const loop = schedule.loop;
  if (!loop || loop.mode === "once") return { key: "timer.card.freq.countdownOnce", params: { duration } };
  if (loop.times === null || loop.times === undefined) return { key: "timer.card.freq.countdownForever", params: { duration } };
  return { key: "timer.card.freq.countdownLoop", params: { duration, times: loop.times } };
}
