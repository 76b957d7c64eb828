import { describe, expect, it } from "vitest";
import { collectAttention, type CollectInput, type LedgerView } from "../../../../src/conversation/home/attention/collect";
import { attentionCopy, isUsableSuggestion } from "../../../../src/conversation/home/attention/copyRules";
import { rankAttention } from "../../../../src/conversation/home/attention/rank";
import { redactCredentials } from "../../../../src/conversation/home/attention/redact";
import { sourcePrompt } from "../../../../src/conversation/home/attention/sourcePrompt";
import { stableHash } from "../../../../src/conversation/home/attention/stableHash";
import type { HomeAttentionSources } from "../../../../src/conversation/home/attention/types";
import { createManualClock } from "../../../support/manualClock";
import { fakeSources } from "./fakeSources";

const emptyLedger = (): LedgerView => ({ readSessions: {}, consumed: {}, acknowledged: {}, downloads: {} });

function input(sources: HomeAttentionSources, extra: Partial<CollectInput> = {}): CollectInput {
  return {
    sources,
    insights: null,
    owner: "http://127.0.0.1:18080|u1",
    language: "zh",
    timers: createManualClock(),
    ledger: emptyLedger(),
    previousSuggestions: [],
    signal: new AbortController().signal,
    ...extra,
  };
}

const session = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  title: `会话 ${id}`,
  workspace: "/w",
  createdAt: 1,
  updatedAt: 100,
  messageCount: 4,
  status: "idle",
  ...fields,
});

describe("stableHash", () => {
  it.each([
    ["", "ffcaaa85"],
    [1, "340ca71c"],
    [null, "77074ba4"],
    [["item", "session:a", "1"], "a9bbca60"],
    [{ a: 1 }, "8b9e4511"],
    ["中文", "a27a3bd"],
    ["😀", "accb0e0e"],
  ])("of %j is %s", (value, hash) => {
    expect(stableHash(value)).toBe(hash);
  });
});

describe("redactCredentials", () => {
  it.each([
    ["-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nabc\n-----END RSA PRIVATE KEY----- done", "[credential omitted] done"],
    ["call with Bearer abc.DEF-123_x now", "call with Bearer [credential omitted] now"],
    ["token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV", "token [credential omitted]"],
    ["key sk-proj-AbCdEf0123456789xyz here", "key [credential omitted] here"],
    ["password=hunter2hunter and more", "password=[credential omitted] and more"],
    ["API key: abc123", "API key: [credential omitted]"],
    ["a pre-configuration step stays", "a pre-configuration step stays"],
    ["see ```\nconst x = 1\n``` then", "see [code omitted] then"],
  ])("%j", (text, expected) => {
    expect(redactCredentials(text)).toBe(expected);
  });
});

describe("copy rules", () => {
  it.each([
    ["respond", "部署脚本失败", "部署脚本失败", true],
    ["respond", "检查部署失败", "", false], // starts with a vague verb
    ["continue", "整理一下文档", "", false], // no failure word
    ["repair", "部署脚本失败", "", false], // repairs have no label
    ["respond", "支付回调返回502", "支付回调返回502", true],
  ] as const)("%s %s", (mode, subject, label, concrete) => {
    const copy = attentionCopy(mode, subject, "zh");
    expect(copy.label).toBe(label);
    expect(copy.concrete).toBe(concrete);
  });

  it("names small apps in update labels and falls back for long names", () => {
    expect(attentionCopy("update", "天气", "zh", "已安装 1 → 可用 2").label).toBe("天气有新版");
    expect(attentionCopy("downloads", "一个名字很长的应用", "zh", "新增 2").label).toBe("应用有新增下载");
    expect(attentionCopy("update", "Weather", "en", "x")).toMatchObject({ label: "An app update is available", prompt: "Explain Weather's available update." });
  });

  it.each([
    [{ label: "检查部署", tip: "t", prompt: "p" }, false],
    [{ label: "检查部署仍失败", tip: "原记录里部署失败", prompt: "请说明部署为何失败？" }, true],
    [{ label: "帮我修复", tip: "t", prompt: "p" }, false],
    [{ label: "登录流程", tip: "会话建议：看看", prompt: "p" }, false],
    [{ label: "登录流程", tip: "t", prompt: "第一句。第二句。" }, false],
    [{ label: "登录 · 流程", tip: "t", prompt: "p" }, false],
  ])("suggestion %j usable: %s", (item, usable) => {
    expect(isUsableSuggestion(item, "zh")).toBe(usable);
  });
});

describe("source prompt", () => {
  const target = { kind: "session" as const, sessionId: "ses_1", prompt: "请说明“部署失败”具体影响什么？" };
  it("lists where the records are", () => {
    expect(sourcePrompt(target, "zh", { engine: "http://127.0.0.1:5231/", daemon: "http://127.0.0.1:23478" })).toBe(
      "请说明“部署失败”具体影响什么？\nGET http://127.0.0.1:5231/agent/sessions/ses_1/messages?limit=20\n请读取上述来源的原记录，展开相关问题、当前结果与仍待确认的全部信息。",
    );
    expect(sourcePrompt({ ...target, appId: "app.x" }, "zh")).toContain("来源会话：ses_1；来源应用：app.x");
  });
  it.each([
    ["an engine base with a query", { engine: "http://127.0.0.1:5231/?x=1", daemon: "http://127.0.0.1:23478" }, target],
    ["an engine base with credentials", { engine: "http://u:p@127.0.0.1:5231", daemon: "http://127.0.0.1:23478" }, target],
    ["a prompt with a URL", undefined, { ...target, prompt: "打开 https://x.example 看看？" }],
    ["a prompt naming a source", undefined, { ...target, prompt: "来源会话：ses_2 出错了？" }],
    ["an invalid id", undefined, { ...target, sessionId: "-bad" }],
  ])("none for %s", (_name, bases, given) => {
    expect(sourcePrompt(given, "zh", bases)).toBeNull();
  });
});

describe("collecting attention", () => {
  it("makes a priority-0 session item of a pending permission and an error, with both evidence lines", async () => {
    const sources = fakeSources({
      listSessions: async () => ({ sessions: [session("s1", { lastTerminal: { reason: "error", at: 90 } }), session("child", { parentId: "s1" })] }),
      listPendingRequests: async () => [{ requestId: "p1", sessionId: "s1", title: "写入配置文件失败" }],
    });
    const result = await collectAttention(input(sources));
    expect(result.items).toHaveLength(1);
    expect(result.items[0]).toMatchObject({
      id: "session:s1",
      kind: "session",
      priority: 0,
      label: "写入配置文件失败",
      concrete: true,
      evidence: ["1 项问题或审批等待你处理", "最近一轮因错误停止"],
    });
    expect(result.sourceErrors).toEqual([]);
  });

  it("shows new downloads against the baseline and takes a first sighting as the baseline", async () => {
    const published = (downloads: number) => fakeSources({ listPublished: async () => [{ id: "app.one", name: "天气", downloads }] });
    const first = await collectAttention(input(published(10)));
    expect(first.items).toEqual([]);
    expect(first.downloadBaselines).toEqual({ "app.one": 10 });
    const ledger = { ...emptyLedger(), downloads: { "app.one": 10 } };
    const later = await collectAttention(input(published(12), { ledger }));
    expect(later.items[0]).toMatchObject({ id: "downloads:app.one", priority: 60, evidence: ["较本账号上次确认新增 2 次下载，累计 12"] });
    const lower = await collectAttention(input(published(7), { ledger }));
    expect(lower.items).toEqual([]);
    expect(lower.downloadBaselines).toEqual({ "app.one": 7 });
  });

  it("lists a source that times out after 12 s and keeps what the others gave", async () => {
    const clock = createManualClock();
    const sources = fakeSources({
      listSessions: () => new Promise(() => {}),
      listUpdates: async () => ({ items: [{ id: "w", name: "天气", localVersion: "1.0", latestVersion: "1.1" }], known: true }),
    });
    const running = collectAttention(input(sources, { timers: clock }));
    await clock.advance(11_999);
    expect(clock.pendingDelays()).toContain(1);
    await clock.advance(1);
    const result = await running;
    expect(result.sourceErrors).toEqual(["sessions"]);
    expect(result.items.map((item) => item.id)).toEqual(["update:w"]);
  });

  it("gives nothing and lists nothing when the run is aborted", async () => {
    const controller = new AbortController();
    const running = collectAttention(input(fakeSources({ listSessions: () => new Promise(() => {}) }), { signal: controller.signal }));
    controller.abort();
    expect(await running).toMatchObject({ items: [], sourceErrors: [] });
  });

  it("reads timer runs into one item with counts", async () => {
    const sources = fakeSources({
      listTimers: async () => [{ id: "t1", name: "日报", updatedAt: 5 }],
      timerRuns: async () => [
        { id: "r1", status: "completed", finishedAt: 10, summary: "日报已生成" },
        { id: "r2", status: "error", finishedAt: 20, error: "接口返回502", summary: "抓取数据失败" },
        { id: "r3", status: "running" },
      ],
    });
    const [item] = (await collectAttention(input(sources))).items;
    expect(item).toMatchObject({
      id: "timer:t1",
      priority: 10,
      label: "抓取数据失败",
      evidence: ["本次读取最近 3 条运行记录", "1 条完成，1 条异常或中止"],
      target: { kind: "timer", timerId: "t1" },
    });
  });
});

describe("ranking", () => {
  const item = (id: string, priority: number, extra: Record<string, unknown> = {}) => ({
    id,
    revision: `r-${id}`,
    kind: "update" as const,
    label: id,
    tip: "t",
    concrete: true,
    evidence: ["e"],
    updatedAt: 0,
    priority,
    opened: false,
    target: { kind: "update" as const, prompt: "p" },
    ...extra,
  });

  it("keeps at most three, the previous order first, and never a consumed revision", () => {
    const items = [item("a", 50), item("b", 10), item("c", 20), item("d", 30)];
    const ledger = { ...emptyLedger(), consumed: { [JSON.stringify(["item", "b", "r-b"])]: 1 } };
    expect(rankAttention({ items, ledger, previousOrder: ["d"], shownId: null }).map((i) => i.id)).toEqual(["d", "c", "a"]);
  });

  it("merges a suggestion into its session's item", () => {
    const sessionItem = item("session:s", 0, { kind: "session", label: "部署失败", target: { kind: "session", sessionId: "s", prompt: "p1" } });
    const suggestion = item("suggestion:s", 25, { kind: "suggestion", label: "修复部署仍失败", concrete: false, evidence: ["x"], target: { kind: "suggestion", sessionId: "s", prompt: "p2" } });
    const [merged] = rankAttention({ items: [sessionItem, suggestion], ledger: emptyLedger(), previousOrder: [], shownId: null });
    expect(merged).toMatchObject({ id: "session:s", label: "修复部署仍失败", priority: 0, evidence: ["e", "x"], target: { prompt: "p2", sessionId: "s" } });
    expect(merged!.members).toHaveLength(2);
  });
});
