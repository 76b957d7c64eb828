// The timer form's checks: their order and texts, and the timer a valid form describes.
import { describe, expect, it } from "vitest";
import { clampMonthday, editTimerForm, newTimerForm, submitTimerForm, type TimerFormValues } from "../../../src/apps/timers/timerForm";
import type { Timer } from "../../../src/apps/timers/timerTypes";

const valid = (fields: Partial<TimerFormValues> = {}): TimerFormValues => ({
  ...newTimerForm("/work/a"),
  step: 2,
  name: " 日报 ",
  prompt: " 总结今天 ",
  model: "zuvi/fast-1",
  acknowledged: true,
  ...fields,
});
const errorOf = (form: TimerFormValues, editing: Timer | null = null) => {
  const answer = submitTimerForm(form, editing);
  return "error" in answer ? answer.error : null;
};

describe("timer form", () => {
  it("refuses each fault with its text, the first in order when several", () => {
    const cases: Array<[Partial<TimerFormValues>, string]> = [
      [{ mode: "countdown", duration: "4" }, "最小 5 分钟"],
      [{ mode: "countdown", duration: "7.5" }, "最小 5 分钟"],
      [{ mode: "countdown", loop: "repeatN", repeat: "0" }, "loop times 1-999"],
      [{ mode: "countdown", loop: "repeatN", repeat: "1000" }, "loop times 1-999"],
      [{ name: "  " }, "名称"],
      [{ prompt: "" }, "提示词"],
      [{ model: "" }, "模型"],
      [{ acknowledged: false }, "我已了解每次执行将消耗 token"],
      [{ workspace: " " }, "工作区"],
      [{ mode: "countdown", duration: "1", name: "", model: "", workspace: "" }, "最小 5 分钟"],
      [{ name: "", prompt: "", acknowledged: false }, "名称"],
      [{ model: "", acknowledged: false, workspace: "" }, "模型"],
    ];
    for (const [fields, text] of cases) expect(errorOf(valid(fields)), JSON.stringify(fields)).toBe(text);
  });

  it("builds schedules and a trimmed payload", () => {
    const input = (fields: Partial<TimerFormValues>) => {
      const answer = submitTimerForm(valid(fields), null);
      if (!("input" in answer)) throw new Error(answer.error);
      return answer.input;
    };
    expect(input({}).payload).toEqual({ prompt: "总结今天", providerId: "zuvi", modelId: "fast-1", thinkingLevel: "max", workspace: "/work/a" });
    expect(input({}).name).toBe("日报");
    expect(input({ frequency: "week", weekday: 3, time: "09:30" }).schedule).toEqual({ kind: "calendar", unit: "week", weekday: 3, time: "09:30" });
    expect(input({ frequency: "month", monthday: 45 }).schedule).toMatchObject({ unit: "month", monthday: 31 });
    expect(input({ mode: "countdown", duration: "5", loop: "forever" }).schedule).toEqual({ kind: "countdown", durationMs: 300_000, loop: { mode: "repeat", times: null } });
    expect(input({ mode: "countdown", loop: "repeatN", repeat: "999" }).schedule).toMatchObject({ loop: { mode: "repeat", times: 999 } });
    expect([clampMonthday("x"), clampMonthday(0), clampMonthday("12"), clampMonthday(99)]).toEqual([1, 1, 12, 31]);
  });

  it("an edited timer opens at step 2 with its values and keeps its profile", () => {
    const timer: Timer = {
      id: "t1",
      name: "周报",
      enabled: true,
      nextFireAt: 0,
      schedule: { kind: "calendar", unit: "week", weekday: 5, time: "17:45" },
      payload: { prompt: "写周报", providerId: "zuvi", modelId: "deep-2", thinkingLevel: "high", workspace: "/w", profileId: "p-9" },
    };
    const form = editTimerForm(timer);
    expect(form).toMatchObject({ step: 2, mode: "cron", frequency: "week", weekday: 5, time: "17:45", model: "zuvi/deep-2", thinking: "high" });
    // No acknowledgement is asked of an edited timer.
    const answer = submitTimerForm(form, timer);
    expect("input" in answer && answer.input.payload.profileId).toBe("p-9");
    const countdown = editTimerForm({ ...timer, schedule: { kind: "countdown", durationMs: 1_800_000, loop: { mode: "repeat", times: null } } });
    expect(countdown).toMatchObject({ mode: "countdown", duration: "30", loop: "forever" });
  });
});
