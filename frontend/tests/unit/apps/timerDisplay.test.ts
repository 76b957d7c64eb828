// How timers read on the page and in the catch-up dialog, in both languages.
import { afterAll, describe, expect, it } from "vitest";
import { setLanguage } from "../../../src/foundation/i18n";
import { compactCount, nextFireText, runLine, runStatusColour, scheduleText, thinkingLabel, weekTokens } from "../../../src/apps/timers/scheduleText";
import type { TimerRun } from "../../../src/apps/timers/timerTypes";

const NOW = new Date(2026, 5, 10, 12, 0, 0).getTime();
const MIN = 60_000;
const DAY = 86_400_000;
const run = (fields: Partial<TimerRun>): TimerRun => ({ slotId: "t:1", status: "completed", firedAt: NOW - MIN, ...fields });

describe("timer display", () => {
  afterAll(() => setLanguage("zh"));

  it("next fire time: rounded minutes and hours, the local date from two days on, due once reached", async () => {
    await setLanguage("zh");
    const threeDays = NOW + 3 * DAY;
    const at = new Date(threeDays);
    const pad = (n: number) => String(n).padStart(2, "0");
    const cases: Array<[number, string]> = [
      [NOW + 90 * MIN, "2 小时后"],
      [NOW + 59.4 * MIN, "59 分钟后"],
      [NOW + 47 * 60 * MIN, "47 小时后"],
      [threeDays, `${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}:${pad(at.getMinutes())}`],
      [NOW, "已到期，即将执行"],
      [NOW - 5 * MIN, "已到期，即将执行"],
    ];
    for (const [time, text] of cases) expect(nextFireText(time, NOW)).toBe(text);
    await setLanguage("en");
    expect(nextFireText(NOW + 90 * MIN, NOW)).toBe("in 2h");
  });

  it("counts and run lines", async () => {
    await setLanguage("zh");
    expect([999, 1234, 12345, 0].map(compactCount)).toEqual(["999", "1.2k", "12k", "0"]);
    expect(runLine(run({ source: "auto", firedAt: NOW - 2 * MIN, finishedAt: NOW - 2 * MIN + 75_000 }), NOW)).toBe("2 分钟前 · 自动 · 1m15s");
    expect(runLine(run({ source: "catchup", finishedAt: NOW - MIN + 59_000, usage: { inputTokens: 1000, outputTokens: 234 } }), NOW)).toBe(
      "1 分钟前 · 补跑 · 59s · ≈1.2k tokens",
    );
    // A running run has no duration; a clock that went backwards reads 0 s.
    expect(runLine(run({ source: "manual", status: "running", finishedAt: null }), NOW)).toBe("1 分钟前 · 手动");
    expect(runLine(run({ finishedAt: NOW - 2 * MIN }), NOW)).toBe("1 分钟前 · 0s");
  });

  it("the week's tokens count only recent runs with usage", () => {
    const usage = { inputTokens: 100, outputTokens: 50 };
    expect(weekTokens([run({ firedAt: NOW - 8 * DAY, usage })], NOW)).toBeNull();
    expect(weekTokens([run({})], NOW)).toBeNull();
    expect(weekTokens([run({ usage }), run({ firedAt: NOW - 8 * DAY, usage }), run({ usage: { inputTokens: 0, outputTokens: 0 } })], NOW)).toBe(150);
  });

  it("schedules, statuses and thinking levels", async () => {
    await setLanguage("zh");
    expect(scheduleText({ kind: "calendar", unit: "week", weekday: 1, time: "08:00" })).toBe("每周一 08:00");
    const repeating = { kind: "countdown" as const, durationMs: 30 * MIN, loop: { mode: "repeat" as const, times: 5 } };
    expect(scheduleText(repeating, 3)).toBe("每 30 分钟执行，共 5 次 · 剩 3 次");
    expect(scheduleText({ ...repeating, loop: { mode: "repeat", times: null } }, 3)).toBe("每 30 分钟循环执行");
    expect(["running", "pending", "completed", "error", "aborted", "skipped"].map(runStatusColour)).toEqual([
      "success", "success", "success", "danger", "danger", "muted",
    ]);
    expect([thinkingLabel("xhigh"), thinkingLabel("turbo")]).toEqual(["超高", "turbo"]);
    await setLanguage("en");
    expect(scheduleText({ kind: "calendar", unit: "week", weekday: 7, time: "21:30" })).toContain("Sun");
    expect(scheduleText(repeating, 3)).toMatch(/ · 3 left$/);
    expect(thinkingLabel("max")).toBe("max");
  });
});
