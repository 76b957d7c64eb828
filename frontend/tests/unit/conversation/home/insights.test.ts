import { describe, expect, it } from "vitest";
import { createHomeInsightsGenerator, parseInsightsAnswer, summariesForModel, type InsightsDeps } from "../../../../src/conversation/home/attention/insights";
import type { SessionSummary } from "../../../../src/conversation/home/attention/types";
import { createManualClock, until } from "../../../support/manualClock";

const summary = (id: string, text: string): SessionSummary => ({
  sessionId: id,
  title: "部署",
  messages: [{ role: "assistant", text }],
  remainingTodos: [],
  attentionFacts: [],
});

const sessions = [summary("s1", "上传了 2 个文件，其中配置文件校验失败，请确认。")];
const modelSummaries = summariesForModel(sessions);

const answer = (items: unknown[]) => JSON.stringify({ items });
const good = { sessionId: "s1", label: "配置校验仍失败", tip: "配置文件校验失败", prompt: "请说明配置文件为何校验失败？", evidence: "配置文件校验失败" };

describe("insights answer checks", () => {
  it("takes a suggestion that the summary backs, also inside a json code fence", () => {
    const items = parseInsightsAnswer("```json\n" + answer([good]) + "\n```", modelSummaries, "zh", 5);
    expect(items).toMatchObject([{ id: "suggestion:s1", kind: "suggestion", priority: 25, evidence: ["配置文件校验失败"], target: { sessionId: "s1" } }]);
  });

  it.each([
    ["a prompt counting three files when the evidence says two", { prompt: "请检查这 3 个文件为何失败？", evidence: "上传了 2 个文件" }],
    ["the same in words", { prompt: "Please say why three files failed?", evidence: "上传了 2 个文件" }],
    ["rm -rf", { prompt: "先 rm -rf 缓存再重试？" }],
    ["a URL", { tip: "见 https://example.com 的说明" }],
    ["evidence not in the summary", { evidence: "数据库迁移失败" }],
    ["another session", { sessionId: "s9" }],
    ["a generic follow-up label", { label: "接着聊聊" }],
    ["a reference to this conversation", { prompt: "继续本会话的工作？" }],
    ["two sentences", { prompt: "先看配置。再看日志。" }],
    ["a credential", { tip: "Bearer abcdefghijklmnop" }],
  ])("drops %s", (_name, change) => {
    const items = answer([{ ...good, ...change }, { ...good, sessionId: "s1" }]);
    const kept = parseInsightsAnswer(items, modelSummaries, "zh", 5);
    // the second, good entry stands in for the dropped one
    expect(kept).toHaveLength(1);
    expect(kept[0]!.target.prompt).toBe(good.prompt);
    expect(() => parseInsightsAnswer(answer([{ ...good, ...change }]), modelSummaries, "zh", 5)).toThrow("home_insights_invalid_items");
  });

  it.each([
    ["not json", "home_insights_invalid_json"],
    ['{"suggestions": []}', "home_insights_invalid_shape"],
  ])("%s fails with %s", (raw, code) => {
    expect(() => parseInsightsAnswer(raw, modelSummaries, "zh", 5)).toThrow(code);
  });

  it("summarises within the budgets with credentials removed", () => {
    const long = summary("s2", `密码=secret123 ${"很长的内容".repeat(200)}`);
    const [model] = summariesForModel([long]);
    expect(model!.summary).toContain("[凭据省略]");
    expect(model!.summary).not.toContain("secret123");
    expect([...model!.summary].length).toBeLessThanOrEqual(1_400);
    expect(model!.summary).toContain(" … ");
  });
});

describe("insights generator", () => {
  function setup() {
    const clock = createManualClock();
    const calls: { signal: AbortSignal; user: string }[] = [];
    let reply = answer([good]);
    const deps: InsightsDeps = {
      loadConfig: async () => ({}),
      complete: (request) => {
        calls.push(request);
        return new Promise((resolve, reject) => {
          request.signal.addEventListener("abort", () => reject(request.signal.reason));
          queueMicrotask(() => resolve({ text: reply }));
        });
      },
      language: () => "zh",
      timers: clock,
    };
    return { clock, calls, deps, setReply: (text: string) => (reply = text) };
  }

  it("asks the model once per fingerprint within the throttle, and not at all for a changed one", async () => {
    const { clock, calls, deps } = setup();
    const generator = createHomeInsightsGenerator(deps);
    const [a, b] = await Promise.all([generator.generate(sessions, "owner"), generator.generate(sessions, "owner")]);
    expect(a).toEqual(b);
    await clock.advance(299_000);
    expect(await generator.generate(sessions, "owner")).toHaveLength(1);
    expect(await generator.generate([summary("s1", "别的内容，配置文件校验失败")], "owner")).toEqual([]);
    expect(calls).toHaveLength(1);
    await clock.advance(1_000);
    await generator.generate(sessions, "owner");
    expect(calls).toHaveLength(2);
    expect(JSON.parse(calls[0]!.user)).toMatchObject({ language: "zh", sessions: [{ sessionId: "s1" }] });
  });

  it("invalidate aborts the running request and forgets the cache", async () => {
    const { calls, deps } = setup();
    deps.complete = (request) => {
      calls.push(request);
      return new Promise((_, reject) => request.signal.addEventListener("abort", () => reject(request.signal.reason)));
    };
    const generator = createHomeInsightsGenerator(deps);
    const running = generator.generate(sessions, "owner");
    await Promise.resolve();
    await Promise.resolve();
    generator.invalidate();
    await expect(running).rejects.toThrow("home_insights_aborted");
    expect(calls[0]!.signal.aborted).toBe(true);
  });

  it("gives up after the time-out and gives nothing when switched off", async () => {
    const { clock, deps } = setup();
    deps.complete = (request) => new Promise((_, reject) => request.signal.addEventListener("abort", () => reject(request.signal.reason)));
    const generator = createHomeInsightsGenerator(deps);
    const running = generator.generate(sessions, "owner");
    const failed = expect(running).rejects.toThrow("home_insights_aborted");
    await until(() => clock.pendingDelays().length > 0);
    expect(clock.pendingDelays()).toEqual([15_000]);
    await clock.advance(15_000);
    await failed;
    deps.loadConfig = async () => ({ enabled: false });
    expect(await createHomeInsightsGenerator(deps).generate(sessions, "owner")).toEqual([]);
  });
});
