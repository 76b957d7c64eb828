import { describe, expect, it } from "vitest";
import { busyLabel, nextTickerEnd, tickerText, type BusyFacts } from "../../../../src/conversation/transcript/busyLabel";
import { formatThinkingDuration, formatTokens, formatTurnDuration, validTurnDuration } from "../../../../src/conversation/transcript/durations";
import { fitIcons, recentSummary, countSummary } from "../../../../src/conversation/transcript/groupSummary";
import { todoDeltaText } from "../../../../src/conversation/transcript/todoRows";

const items = (...entries: Array<[string, string]>) => entries.map(([content, status]) => ({ content, status }));

describe("todo delta texts", () => {
  it.each([
    ["a first list", null, items(["a", "pending"], ["b", "pending"], ["c", "pending"]), "建立待办清单（0/3）"],
    ["one done, the next started", items(["a", "pending"], ["b", "pending"], ["c", "pending"]), items(["a", "completed"], ["b", "in_progress"], ["c", "pending"]), "完成「a」；开始「b」（1/3）"],
    ["several done: the last named", items(["a", "pending"], ["b", "pending"]), items(["a", "done"], ["b", "completed"]), "完成「b」 等 2 项（2/2）"],
    ["an added item", items(["a", "pending"]), items(["a", "pending"], ["b", "pending"]), "新增 1 项（0/2）"],
    ["a removed, an abandoned and a blocked item", items(["a", "pending"], ["b", "pending"], ["c", "pending"]), items(["b", "abandoned"], ["c", "blocked"]), "放弃「b」；阻塞「c」；移除 1 项（0/2）"],
    ["repeated items matched by occurrence", items(["x", "completed"], ["x", "pending"]), items(["x", "completed"], ["x", "completed"]), "完成「x」（2/2）"],
    ["nothing that names a change", items(["a", "pending"]), [{ content: "a", status: "pending", phase: "p" }], "新增 1 项；移除 1 项（0/1）"],
    ["only an order change", items(["a", "pending"], ["b", "pending"]), items(["b", "pending"], ["a", "pending"]), "更新待办清单（0/2）"],
  ])("%s", (_name, previous, next, expected) => {
    expect(todoDeltaText(previous, next)).toBe(expected);
  });
});

describe("durations", () => {
  it("turn durations in both languages, shown only for a consistent turnTiming", () => {
    const timing = { startedAt: 1_000, endedAt: 3_724_000, durationMs: 3_723_000 };
    expect(formatTurnDuration(validTurnDuration(timing)!, "zh")).toBe("1小时2分3秒");
    expect(formatTurnDuration(validTurnDuration(timing)!, "en")).toBe("1h 2m 3s");
    expect(formatTurnDuration(65_000, "zh")).toBe("1分5秒");
    for (const bad of [{ ...timing, durationMs: 3_722_000 }, { startedAt: 5, endedAt: 4, durationMs: -1 }, { startedAt: 1 }, null]) {
      expect(validTurnDuration(bad)).toBeNull();
    }
  });

  it.each([[3_400, "3.4s"], [5_000, "5s"], [9_990, "9.9s"], [42_700, "42s"], [75_000, "01:15"], [3_600_000, "60:00"]])(
    "thinking for %i ms reads %s",
    (ms, expected) => expect(formatThinkingDuration(ms)).toBe(expected),
  );

  it("token counts shorten above 999", () => {
    expect([999, 1_000, 1_234, 25_600].map(formatTokens)).toEqual(["999", "1.0k", "1.2k", "25.6k"]);
  });
});

describe("busy label", () => {
  const base: BusyFacts = {
    sending: false, busy: true, pendingInteraction: null, retryBanner: null, compacting: false, activityIntent: null, activity: { kind: "working" },
  };
  it.each<[string, Partial<BusyFacts>, string]>([
    ["sending but not busy", { sending: true, busy: false, activityIntent: "读代码" }, "正在执行…"],
    ["a pending interaction, its title's first line cut to 40", { pendingInteraction: { count: 1, title: `\n${"问".repeat(45)}\n第二行` }, retryBanner: { attempt: 1, delayMs: 1, error: "" } }, `等待你的回答：${"问".repeat(40)}`],
    ["a pending interaction without title", { pendingInteraction: { count: 1, title: "" } }, "等待你的回答/审批"],
    ["a retry banner", { retryBanner: { attempt: 2, delayMs: 4_200, error: "" }, compacting: true }, "第 2 次重试（约 5s）"],
    ["compacting", { compacting: true, activityIntent: "读代码" }, "正在压缩上下文…"],
    ["the activity intent", { activityIntent: "阅读登录页代码", activity: { kind: "generating" } }, "阅读登录页代码"],
    ["a running tool", { activity: { kind: "tool", toolCallId: "c1", title: "编辑 src/a.ts", tool: "edit", startedAt: 1 } }, "正在执行：编辑 src/a.ts"],
    ["thinking", { activity: { kind: "thinking", messageId: "m", partId: "p" } }, "正在思考…"],
    ["generating", { activity: { kind: "generating" } }, "正在生成回复…"],
    ["otherwise", {}, "正在执行…"],
  ])("%s", (_name, facts, expected) => {
    expect(busyLabel({ ...base, ...facts })).toBe(expected);
  });

  it("the thinking ticker moves in steps of 20, reaches a near sentence end and shows at most 72 characters", () => {
    const text = "先看看登录页的表单校验。然后检查手机号的正则是否允许以一开头的十一位数字，再确认错误提示的文案是否与设计稿一致；最后补上单元测试覆盖边界情况。";
    expect(nextTickerEnd(text.slice(0, 19), 0)).toBe(0);
    const first = nextTickerEnd(text, 0);
    expect(first % 20 === 0 || /[。；]/.test(text[first - 1]!)).toBe(true);
    expect(first).toBeGreaterThanOrEqual(20);
    // The window is the last 72 characters; it starts after the sentence end inside it.
    const long = `${"前".repeat(60)}。${"后".repeat(30)}`;
    expect(tickerText(long, long.length)).toBe("后".repeat(30));
    expect(tickerText("前".repeat(100), 100)).toBe("前".repeat(72));
  });
});

describe("group summaries", () => {
  const tool = (title: string, running = false) => ({ kind: "tool" as const, name: "read", title, running });
  it("the recent style names the last two finished tools, the count style falls back to the thinking state", () => {
    expect(recentSummary([tool("读取 1"), tool("读取 2"), tool("读取 3"), tool("读取 4", true)])).toBe("读取 2 · 读取 3");
    expect(recentSummary([tool("读取 1", true)])).toBe("正在调用工具");
    expect(countSummary([{ kind: "thinking", name: "thinking", title: "", running: true }])).toBe("正在思考");
    expect(countSummary([{ kind: "thinking", name: "thinking", title: "", running: false }])).toBe("思考");
    expect(countSummary([tool("a"), { kind: "thinking", name: "thinking", title: "", running: false }])).toBe("工具调用 1 次");
  });

  it("icons that do not fit give way to a marker, keeping the newest", () => {
    expect(fitIcons(3, 200)).toEqual({ shown: [0, 1, 2], more: false });
    // 100 px: (100 − 14) / 20 → 4 slots: three icons, the marker, the newest.
    expect(fitIcons(26, 100)).toEqual({ shown: [0, 1, 2, 25], more: true });
    expect(fitIcons(26, 10)).toEqual({ shown: [25], more: true });
  });
});
