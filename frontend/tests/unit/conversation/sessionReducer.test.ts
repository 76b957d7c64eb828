import { describe, expect, it } from "vitest";
import { applyEngineEvent, projectStore, type StoreProjection } from "../../../src/conversation/session";
import { createSessionState } from "../../../src/conversation/session/state";
import {
  expandEngineScript,
  expandedEvents,
} from "../../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { SCRIPT_ANSWERS } from "./scriptAnswers";
import { assistant, ev, feed, makeStore, projectEvents, SESSION, text, user, type TestStore } from "./sessionStoreSupport";

const busy = ev("session.status", { status: "busy", turnStartedAt: 100 }, { ts: 100 });
const withTool = [
  busy,
  ev("message.start", assistant("a1")),
  ev("tool.start", { toolCallId: "c1", tool: "bash", messageId: "a1", startedAt: 110 }),
];
const ask = (id: string) => ev("tool.start", { toolCallId: id, tool: "ask", args: { questions: [{ id: "q", question: "?" }] }, startedAt: 5 });
const question = (requestId: string) => ev("question.requested", { requestId, sessionId: SESSION, title: "Pick" });
const subagents = [ev("subagent.start", { subagentId: "s1", task: "dig" }), ev("subagent.state", { id: "s1", state: "parked" })];

interface Case {
  name: string;
  events: ReturnType<typeof ev>[];
  expected: (projection: StoreProjection, bed: TestStore) => void;
}

const cases: Case[] = [
  {
    name: "a stale idle leaves tools running",
    events: [...withTool, ev("session.status", { status: "idle", reason: "completed" }, { ts: 50 })],
    expected: (p) => expect(p).toMatchObject({ busy: true, tools: { c1: "running" } }),
  },
  {
    name: "idle fails the tools still running",
    events: [...withTool, ev("session.status", { status: "idle", reason: "completed" }, { ts: 200 })],
    expected: (p) => expect(p).toMatchObject({ busy: false, tools: { c1: "error: 会话终止时工具未到终态" } }),
  },
  {
    name: "a delta of an unknown message is dropped, one of an unknown part creates it",
    events: [
      ev("message.start", assistant("a1", [text("p1", "hi")])),
      ev("message.delta", { messageId: "ghost", partId: "g", partType: "text", delta: "boo" }),
      ev("message.delta", { messageId: "a1", partId: "p2", partType: "thinking", delta: "hmm" }),
    ],
    expected: (p, { store, clock }) => {
      expect(p.timeline).toEqual([{ message: "a1", role: "assistant", parts: ["text:hi", "thinking:hmm"], flags: ["streaming"] }]);
      expect(store.getMessage("a1")!.parts[1]).toMatchObject({ startedAt: clock.now });
    },
  },
  {
    name: "a removed queued message leaves the queue list",
    events: [ev("message.start", user("u1", "later", { queued: true })), ev("message.removed", { messageId: "u1" })],
    expected: (p) => expect(p).toMatchObject({ timeline: [], queue: { engine: 0 } }),
  },
  {
    name: "a second start of an ended ask is ignored",
    events: [ask("c2"), ev("tool.end", { toolCallId: "c2", status: "success", result: "ok" }), ask("c2")],
    expected: (p) => expect(p.tools).toEqual({ c2: "success" }),
  },
  {
    name: "a denied permission keeps its marker, an allowed one loses it and stays answered on replay",
    events: [
      ev("permission.requested", { requestId: "r1", sessionId: SESSION }),
      ev("permission.requested", { requestId: "r2", sessionId: SESSION }),
      ev("permission.resolved", { requestId: "r1", decision: "deny" }),
      ev("permission.resolved", { requestId: "r2", decision: "allow" }),
      ev("permission.requested", { requestId: "r2", sessionId: SESSION }),
    ],
    expected: (p) => expect(p.timeline).toEqual([{ marker: "mp_r1", kind: "permission" }]),
  },
  {
    name: "a thinking-level change adds no marker, a model change from the session UI does",
    events: [
      ev("meta.change", { kind: "thinking_level", value: "high", source: "session-ui", id: "t1", ts: 5, thinkingLevel: "high" }),
      ev("meta.change", { kind: "model", value: "gpt", source: "other", id: "m0", ts: 5, thinkingLevel: "low" }),
      ev("meta.change", { kind: "model", value: "gpt", source: "session-ui", id: "m1", ts: 5, thinkingLevel: "low" }),
      ev("meta.change", { kind: "mode", value: "plan" }),
    ],
    expected: (p) =>
      expect(p.timeline).toEqual([
        { marker: "mmt_m1", kind: "meta", detail: "model=gpt" },
        { marker: expect.stringMatching(/^mmt_\d+_\d+$/), kind: "meta", detail: "mode=plan" },
      ]),
  },
  {
    name: "an irc notice is not shown",
    events: [
      ev("notice.message", { content: "joined", customType: "irc.join", id: "n0" }),
      ev("notice.message", { content: "hello", id: "n1" }),
    ],
    expected: (p) => expect(p.timeline).toEqual([{ marker: "mnt_n1", kind: "notice", detail: "hello" }]),
  },
  {
    name: "a parked subagent stays parked after completing; others finish",
    events: [
      ...subagents,
      ev("subagent.start", { subagentId: "s2" }),
      ev("subagent.end", { subagentId: "s1", status: "completed" }),
      ev("subagent.end", { subagentId: "s2", status: "failed" }),
    ],
    expected: (_p, { store }) => expect(store.subagentList().map((s) => s.status)).toEqual(["parked", "error"]),
  },
  {
    name: "a replayed question that was resolved gets no card",
    events: [
      question("q1"),
      ev("question.resolved", { requestId: "q1", answer: { answers: [] } }),
      ev("question.resolved", { requestId: "q9", answer: null }),
      question("q1"),
      question("q9"),
    ],
    expected: (p) => expect(p.timeline).toEqual([{ marker: "mq_q1", kind: "question" }]),
  },
  {
    name: "a failed compaction only clears the flag",
    events: [ev("compaction.start"), ev("compaction.end", { reason: "auto", tovu: { ok: false, compactionId: "x" } })],
    expected: (p, { store }) => {
      expect(p.timeline).toEqual([]);
      expect(store.compacting()).toBe(false);
    },
  },
  {
    name: "a lost queued message fails and toasts once",
    events: [ev("message.start", user("u2", "again", { queued: true })), ev("queue.lost", { messageIds: ["u2"] })],
    expected: (p, { toasts }) => {
      expect(p.timeline).toEqual([{ message: "u2", role: "user", parts: ["text:again"], flags: ["failed"] }]);
      expect(p.queue.engine).toBe(0);
      expect(toasts).toEqual(["1 条排队消息未送达（进程中断），请重新发送"]);
    },
  },
];

describe("engine event reducer", () => {
  it.each(cases)("$name", ({ events, expected }) => {
    const bed = makeStore();
    feed(bed.store, events);
    expected(projectStore(bed.store.internals.state), bed);
  });

  it("merges an optimistic user message into the engine's and keeps a streaming predecessor's place", () => {
    const bed = makeStore();
    const state = bed.store.internals.state;
    state.messages.set("local_1_1", { id: "local_1_1", role: "user", createdAt: 1, parts: [{ id: "x", kind: "text", text: "hi" }], pending: true });
    state.timeline.push({ type: "message", id: "local_1_1" });
    feed(bed.store, [
      ev("message.start", user("u1", "hi")),
      ev("message.start", assistant("a1", [], { createdAt: 7 })),
      ev("tool.start", { toolCallId: "c1", tool: "read", messageId: "a1" }),
      ev("message.end", assistant("a2", [text("p", "done"), { id: "pt_c1", kind: "tool", toolCallId: "c1" }], { createdAt: 7, previousMessageId: "a1" })),
    ]);
    expect(projectStore(state).timeline).toEqual([
      { message: "u1", role: "user", parts: ["text:hi"] },
      { message: "a2", role: "assistant", parts: ["text:done", "tool:c1"] },
    ]);
    expect(bed.store.getTool("c1")!.messageId).toBe("a2");
    expect(state.sequence.tombstones.has("a1")).toBe(true);
  });

  it("keeps one error marker per request and counts the attempts", () => {
    const bed = makeStore();
    feed(bed.store, [
      ev("message.end", user("u1", "go")),
      ev("session.error", { code: "rate", message: "slow down" }),
      ev("session.error", { code: "rate", message: "slow down" }),
      ev("session.error", { code: "rate", message: "slow down", messageId: "a9" }),
    ]);
    const markers = [...bed.store.internals.state.markers.values()];
    expect(markers).toHaveLength(1);
    expect(markers[0]).toMatchObject({ id: "me_1", requestKey: "message:u1", attemptKey: "message:a9", failureCount: 2 });
  });

  it("merges tool updates: text alone, then text with details", () => {
    const bed = makeStore();
    feed(bed.store, [ev("tool.start", { toolCallId: "c1", tool: "bash" }), ev("tool.update", { toolCallId: "c1", partial: "line 1" })]);
    expect(bed.store.getTool("c1")!.result).toBe("line 1");
    feed(bed.store, [
      ev("tool.update", { toolCallId: "c1", partial: { details: { a: 1 } } }),
      ev("tool.update", { toolCallId: "c1", partial: { content: ["x", { type: "text", text: "y" }], details: { b: 2 } } }),
      ev("tool.end", { toolCallId: "c1", status: "error" }),
    ]);
    expect(bed.store.getTool("c1")).toMatchObject({
      status: "error",
      error: "工具执行失败",
      result: { content: [{ type: "text", text: "x\ny" }], details: { a: 1, b: 2 } },
    });
  });

  it("drops status and queue events older than the newest applied", () => {
    const bed = makeStore();
    feed(bed.store, [
      ev("queue.updated", { steering: 1, followUp: 2 }, { ts: 500 }),
      ev("queue.updated", { steering: 0, followUp: 0 }, { ts: 400 }),
      ev("session.status", { status: "busy" }, { ts: 500 }),
      ev("session.status", { status: "idle" }, { ts: 499 }),
    ]);
    expect(bed.store.queue()).toEqual({ steering: 1, followUp: 2 });
    expect(bed.store.busy()).toBe(true);
  });

  it("in view mode leaves message, queue and status events to the view", () => {
    const bed = makeStore({ preferView: true });
    feed(bed.store, [ev("message.start", assistant("a1")), busy, ev("tool.start", { toolCallId: "c1", tool: "bash" })]);
    expect(projectStore(bed.store.internals.state)).toMatchObject({ timeline: [], busy: false, tools: { c1: "running" } });
  });

  it("returns what changed and the follow-ups to start as data", () => {
    const state = createSessionState(SESSION, { preferView: false, verbosity: "collapsed" });
    state.gapPending = true;
    const options = { now: () => 1, ask: { validateQuestions: () => null, resolutionFromAskResult: () => null } };
    applyEngineEvent(state, ev("tool.start", { toolCallId: "k", tool: "ask" }), options);
    const changes = applyEngineEvent(state, ev("session.status", { status: "idle", reason: "completed" }, { ts: 9 }), options);
    expect(changes.tools).toEqual(new Set(["k"]));
    expect(changes.scalars.has("busy")).toBe(false);
    expect(changes.followUps).toEqual([
      { kind: "settleAskQuestion", toolCallId: "k" },
      { kind: "gapSync", force: true, reason: "idle" },
      { kind: "loopTurnEnd", reason: "completed", at: 9 },
      { kind: "flushHeldQueue" },
    ]);
    expect(state.finishedAsks.has("k")).toBe(true);
  });
});

describe("engine event reducer on a scripted turn", () => {
  it("turn-basic ends with the transcript, the open question card and finished tools", () => {
    const events = expandedEvents(
      expandEngineScript("turn-basic", { sessionId: SESSION, workspace: "/w", prompt: { text: "修一下登录页" }, answer: SCRIPT_ANSWERS }),
    );
    const reply = events.filter((event) => event.type === "message.delta" && event.data.messageId === "msg_asst_2");
    expect(projectEvents(SESSION, events)).toEqual({
      timeline: [
        { message: "msg_user_1", role: "user", parts: ["text:修一下登录页"] },
        {
          message: "msg_asst_1",
          role: "assistant",
          parts: ["thinking:先看看登录页的表单校验。", "text:我来检查登录页，并修正手机号的校验。", "tool:call_edit_1", "tool:call_ask_1"],
        },
        { marker: "mq_q_1", kind: "question" },
        { message: "msg_asst_2", role: "assistant", parts: [`text:${reply.map((event) => event.data.delta).join("")}`] },
      ],
      tools: { call_ask_1: "success", call_edit_1: "success" },
      busy: false,
      queue: { steering: 0, followUp: 0, engine: 0, held: 0 },
    });
  });
});

describe("engine event reducer on the other live-event scripts", () => {
  const scriptEvents = (name: string) =>
    expandedEvents(expandEngineScript(name, { sessionId: SESSION, workspace: "/w", prompt: { text: "修一下登录页" }, answer: SCRIPT_ANSWERS }));

  it("error-retry keeps one error marker for the failed attempt and ends idle", () => {
    const { timeline, busy } = projectEvents(SESSION, scriptEvents("error-retry"));
    expect(timeline.map((entry) => ("message" in entry ? entry.message : entry.marker))).toEqual([
      "msg_user_1", "msg_asst_1", "me_message_msg_asst_1", "msg_asst_2",
    ]);
    expect(timeline[2]).toEqual({ marker: "me_message_msg_asst_1", kind: "error", detail: "模型服务暂时不可用，请稍后重试" });
    expect(busy).toBe(false);
  });

  it("queue lists the follow-up while it waits and moves it behind the reply it followed", () => {
    const events = scriptEvents("queue");
    const queued = events.findIndex((event) => event.type === "queue.updated") + 1;
    expect(projectEvents(SESSION, events.slice(0, queued))).toMatchObject({
      timeline: [{ message: "msg_user_1" }, { message: "msg_asst_1" }, { message: "msg_user_2", flags: ["pending"] }],
      queue: { steering: 0, followUp: 1, engine: 1, held: 0 },
    });
    const done = projectEvents(SESSION, events);
    expect(done.timeline.map((entry) => ("message" in entry ? [entry.message, entry.flags ?? []] : entry))).toEqual([
      ["msg_user_1", []], ["msg_asst_1", []], ["msg_user_2", []], ["msg_asst_2", []],
    ]);
    expect(done.queue).toEqual({ steering: 0, followUp: 0, engine: 0, held: 0 });
  });

  it("subagent finishes its subagent and the parent's task tool", () => {
    const bed = makeStore();
    feed(bed.store, scriptEvents("subagent"));
    expect(bed.store.subagentList()).toEqual([expect.objectContaining({ subagentId: "sub_1", status: "done", toolCount: 2 })]);
    expect(bed.store.useSubagentMessages("sub_1").map((message) => message.id)).toEqual(["sub_msg_1"]);
    expect(projectStore(bed.store.internals.state).tools).toEqual({ call_task_1: "success" });
  });
});

