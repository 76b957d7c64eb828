// The fake engine's scripted sessions over real HTTP: what it streams is what the script
// expands to, its history and reconcile answers agree with the stream, waits hold the stream
// until the client answers, and the stream faults reach the event hub.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { readdirSync } from "node:fs";
import { createAgentEventHub } from "../../../src/foundation/engine";
import { SseFrameReader, type EventEnvelope, type LedgerFrame } from "../../../src/foundation/sse";
import {
  ENGINE_SCRIPTS_DIR,
  expandEngineScript,
  expandedEvents,
  type ScriptEvent,
} from "../../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { until } from "../../support/manualClock";
import { answerWaitsUntilDone as answerWaitsUntilDoneOn } from "./fakeEngineSupport";
import { SCRIPT_ANSWERS } from "./scriptAnswers";

let fakes: FakeServices;
beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(async () => {
  await fakes.control("engine", "reset", {});
});

const engine = () => fakes.addresses.engine!.url;
const json = async (path: string, init: RequestInit = {}) => {
  const response = await fetch(`${engine()}${path}`, { ...init, headers: { "content-type": "application/json" } });
  return { status: response.status, body: await response.json() };
};
const post = (path: string, body: unknown) => json(path, { method: "POST", body: JSON.stringify(body) });

const streams: Array<() => void> = [];
afterEach(() => streams.splice(0).forEach((close) => close()));

/** Opens /agent/events and collects its message frames' data (into `events` when given: a
 * reconnection adding to what an earlier stream saw). */
async function openEventStream(events: EventEnvelope[] = []) {
  const controller = new AbortController();
  const response = await fetch(`${engine()}/agent/events`, { signal: controller.signal });
  const reader = response.body!.getReader();
  const frames = new SseFrameReader();
  const before = events.length;
  let closed = false;
  streams.push(() => controller.abort());
  void (async () => {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        for (const frame of frames.feed(value) as LedgerFrame[]) {
          if (frame.event === "message") events.push(JSON.parse(frame.data as string) as EventEnvelope);
        }
      }
    } catch {
      // aborted at the end of the test
    } finally {
      closed = true;
    }
  })();
  await until(() => events.length > before); // the baseline frame
  return { events, baseline: events.splice(before, 1)[0]!, closed: () => closed };
}

async function createSession(script: string, workspace = "/work/demo", view = false) {
  const { body } = await post("/__fixture/sessions", { workspace, script, view });
  return body as { id: string; workspace: string };
}

const answerWaitsUntilDone = (sessionId: string, onPause?: () => Promise<void>) => answerWaitsUntilDoneOn(engine(), sessionId, onPause);

const SCRIPTS = readdirSync(ENGINE_SCRIPTS_DIR)
  .filter((file) => file.endsWith(".jsonl"))
  .map((file) => file.slice(0, -".jsonl".length));
/** Scripts told as session-view frames play in view-mode sessions. */
const isViewScript = (name: string) => name.includes("view");

describe("fake engine sessions", () => {
  it.each(SCRIPTS)("stream %s exactly as it expands", async (name) => {
    let stream = await openEventStream();
    const { events, baseline } = stream;
    const session = await createSession(name, "/work/demo", isViewScript(name));
    const prompt = { text: "修一下登录页" };
    const startTs = 1_700_000_000_000;
    await post("/__fixture/run", { sessionId: session.id, script: name, prompt, startTs, pace: false });
    const steps = expandEngineScript(name, {
      sessionId: session.id,
      workspace: session.workspace,
      boot: baseline.boot as string,
      startSeq: baseline.seq as number,
      startTs,
      prompt,
      answer: SCRIPT_ANSWERS,
    });
    const expected = expandedEvents(steps);
    // A stream the script dropped is opened again while the script holds.
    const drops = steps.some((step) => step.kind === "fault" && (step.fault === "drop" || step.fault === "restart"));
    await answerWaitsUntilDone(session.id, async () => {
      if (!drops) return;
      await until(() => stream.closed());
      stream = await openEventStream(events);
    });
    await until(() => events.length >= expected.length);
    expect(events as unknown as ScriptEvent[]).toEqual(expected);
  });

  it("number the events of two scripts playing at once in the order they go out", async () => {
    const { events, baseline } = await openEventStream();
    const slow = await createSession("stream-long");
    const quick = await createSession("turn-basic");
    // The long reply sleeps 60 ms before each chunk; the other turn goes out meanwhile.
    await post("/__fixture/run", { sessionId: slow.id, script: "stream-long", prompt: { text: "长回复" } });
    await until(() => events.some((event) => event.type === "message.delta"));
    await post("/__fixture/run", { sessionId: quick.id, script: "turn-basic", prompt: { text: "修一下登录页" }, pace: false });
    await until(() => events.filter((event) => event.sessionId === slow.id && event.type === "message.delta").length >= 4);
    expect(new Set(events.map((event) => event.sessionId))).toEqual(new Set([slow.id, quick.id]));
    expect(events.map((event) => event.seq)).toEqual(events.map((_, index) => (baseline.seq as number) + index + 1));
  });

  it.each([
    ["turn-view", ["msg_user_1", "msg_asst_1"], [], { busy: false, lastTerminal: { reason: "completed" } }],
    ["error-retry", ["msg_user_1", "msg_asst_1", "msg_asst_2"], [{ messageId: "msg_user_1", execution: "confirmed" }], { lastTerminal: { reason: "completed" } }],
    ["queue", ["msg_user_1", "msg_asst_1", "msg_user_2", "msg_asst_2"], [{ messageId: "msg_user_2", status: "queued", queued: true, position: 0 }], { queue: { steering: 0, followUp: 0 } }],
    ["turn-faults", ["msg_user_1", "msg_asst_1"], [], { lastTerminal: { reason: "completed" } }],
    ["subagent", ["msg_user_1", "msg_asst_1"], [], { subagents: [expect.objectContaining({ subagentId: "sub_1", status: "done", summary: "校验逻辑正确，建议补充空值测试。" })] }],
    ["view-reset", ["msg_user_1", "msg_asst_1"], [], { busy: false, lastTerminal: { reason: "completed" } }],
    ["history-markers", ["msg_user_1", "msg_asst_1"], [], { busy: false, lastTerminal: { reason: "completed" } }],
    ["queue-held", ["msg_user_1", "msg_asst_1", "msg_user_2", "msg_user_3", "msg_asst_2"], [], { queue: { steering: 0, followUp: 0 }, stopEpisode: { epoch: 1 } }],
  ])("keep what %s streamed for history and reconcile", async (name, ids, promptAnswers, reconcile) => {
    const session = await createSession(name, "/work/demo", isViewScript(name));
    await post("/__fixture/run", { sessionId: session.id, prompt: { text: "修一下登录页" }, pace: false });
    expect(await answerWaitsUntilDone(session.id)).toEqual(promptAnswers.map((answer) => expect.objectContaining(answer)));
    const page = (await json(`/agent/sessions/${session.id}/messages?limit=30&view=1`)).body;
    expect(page.messages.map((message: { id: string }) => message.id)).toEqual(ids);
    expect((await json(`/agent/sessions/${session.id}/reconcile?mode=full`)).body).toMatchObject(reconcile);
    if (name === "turn-view") {
      // Deltas folded into the item, then replaced by the final change frame.
      expect(page.view).toMatchObject({ version: 1, kind: "snapshot", epoch: "ep_1", revision: 3, busy: false, terminal: { reason: "completed" } });
      expect(page.view.items.map((item: { message: { id: string } }) => item.message.id)).toEqual(ids);
      expect(page.messages[1].parts[0].text).toBe("正在查看登录页。");
    } else if (name === "view-reset") {
      // The new epoch's picture; the late delta of the retired epoch left no trace.
      expect(page.view).toMatchObject({ epoch: "ep_2", revision: 2, busy: false, terminal: { reason: "completed" } });
      expect(page.messages[1].parts[0].text).toBe("先读一下代码，再改校验。");
    } else expect(page).not.toHaveProperty("view");
    if (name === "history-markers") {
      expect(page).toMatchObject({
        compactions: [{ id: "cmp_1", reason: "auto", shortSummary: "已压缩较早的对话", tokensBefore: 90000, ts: expect.any(Number) }],
        meta: [{ id: "meta_1", kind: "mode", value: "plan", ts: expect.any(Number) }],
        notices: [{ id: "note_1", customType: "info", content: "已切换到计划模式", ts: expect.any(Number) }],
      });
    } else expect(page).not.toHaveProperty("compactions");
  });

  it("list history-only entries by the page's stretch of time, and every label on every page", async () => {
    const session = await createSession("turn-basic");
    await post("/__fixture/run", { sessionId: session.id, prompt: { text: "修一下登录页" }, pace: false });
    await answerWaitsUntilDone(session.id);
    const messages = (await json(`/agent/sessions/${session.id}/messages`)).body.messages as { id: string; createdAt: number }[];
    const at = (id: string) => messages.find((message) => message.id === id)!.createdAt;
    await post("/__fixture/history", {
      sessionId: session.id,
      labels: [{ targetId: "msg_user_1", label: "起点" }, { targetId: "msg_asst_2", label: "结论" }],
      ttsr: [{ id: "r1", ts: at("msg_user_1"), rules: ["不要改接口"] }],
      branchSummaries: [{ id: "b1", ts: at("msg_asst_2"), summary: "从旧分支带来的要点", fromId: "ses_old" }],
      fallbacks: [{ id: "f1", ts: at("msg_asst_2") + 1, label: "未知条目" }],
    });
    const newest = (await json(`/agent/sessions/${session.id}/messages?limit=1`)).body;
    const labels = [{ targetId: "msg_user_1", label: "起点" }, { targetId: "msg_asst_2", label: "结论" }];
    expect(newest).toMatchObject({ labels, branchSummaries: [{ id: "b1" }], fallbacks: [{ id: "f1" }] });
    expect(newest).not.toHaveProperty("ttsr");
    const older = (await json(`/agent/sessions/${session.id}/messages?limit=2&cursor=${newest.nextCursor}`)).body;
    expect(older).toMatchObject({ labels, ttsr: [{ id: "r1", rules: ["不要改接口"] }] });
    expect(older).not.toHaveProperty("branchSummaries");
    const after = (await json(`/agent/sessions/${session.id}/messages?after=msg_asst_1`)).body;
    expect(after).toMatchObject({ branchSummaries: [{ id: "b1" }], fallbacks: [{ id: "f1" }] });
  });

  it("answer the queue snapshot, and report the stop episode in queue and reconcile answers", async () => {
    const session = await createSession("queue-held");
    await post("/__fixture/run", { sessionId: session.id, prompt: { text: "修一下登录页" }, pace: false });
    await until(async () => (await post("/__fixture/script-state", { sessionId: session.id })).body.paused);
    const queued = (await json(`/agent/sessions/${session.id}/queue`)).body;
    expect(queued).toMatchObject({
      steering: 1,
      followUp: 1,
      items: [{ messageId: "msg_user_2", queue: "steer" }, { messageId: "msg_user_3", text: "再补一个测试", queue: "followUp" }],
      stopEpisode: { epoch: 1, count: 0, phase: "idle" },
    });
    const episode = { epoch: 3, ownerEpoch: 1, count: 1, phase: "settling" };
    await post("/__fixture/stop-episode", { sessionId: session.id, stopEpisode: episode });
    expect((await json(`/agent/sessions/${session.id}/reconcile?mode=light`)).body).toMatchObject({ queue: { steering: 1, followUp: 1 }, stopEpisode: episode });
    await post("/__fixture/resume", { sessionId: session.id });
    await until(async () => !(await post("/__fixture/script-state", { sessionId: session.id })).body.running);
    expect((await json(`/agent/sessions/${session.id}/queue`)).body).toMatchObject({ steering: 0, followUp: 0, items: [] });
  });

  describe("after turn-basic", () => {
    let sessionId: string;
    beforeEach(async () => {
      const { events } = await openEventStream();
      sessionId = (await createSession("turn-basic")).id;
      const answer = await post(`/agent/sessions/${sessionId}/prompt`, { text: "修一下登录页", clientRequestId: "crid-1" });
      expect(answer.body).toEqual({ messageId: "msg_user_1", status: "started", execution: "confirmed" });

      // The stream holds at the permission until the client answers it.
      await until(() => events.some((event) => event.type === "permission.requested"));
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(events.at(-1)?.type).toBe("session.state");
      expect((await json("/agent/permissions")).body).toEqual([expect.objectContaining({ requestId: "perm_1", sessionId })]);
      await post("/agent/permissions/perm_1", { decision: "allow" });
      await until(() => events.some((event) => event.type === "permission.resolved"));
      const resolvedAt = events.findIndex((event) => event.type === "permission.resolved");
      expect(events[resolvedAt - 2]?.type).toBe("permission.requested");
      const log = await fakes.requests("engine");
      expect(log.findIndex((r) => r.method === "POST" && r.path === "/agent/permissions/perm_1")).toBeGreaterThan(-1);

      await until(() => events.some((event) => event.type === "question.requested"));
      await post("/agent/questions/q_1", { answer: [["手机验证码"]] });
      await until(() => events.at(-1)?.type === "session.status" && (events.at(-1)?.data as { status: string }).status === "idle");
    });

    it("page the final messages in order", async () => {
      const ids = (page: { messages: Array<{ id: string }> }) => page.messages.map((message) => message.id);
      const last = (await json(`/agent/sessions/${sessionId}/messages?limit=30&view=1`)).body;
      expect(ids(last)).toEqual(["msg_user_1", "msg_asst_1", "msg_asst_2"]);
      expect(last).not.toHaveProperty("nextCursor");
      expect(last.busy).toBe(false);
      expect(last.messages[1].parts.map((part: { kind: string }) => part.kind)).toEqual(["thinking", "text", "tool", "tool"]);
      expect(last.tools.find((tool: { toolCallId: string }) => tool.toolCallId === "call_edit_1")).toMatchObject({
        status: "success",
        fileChanges: [{ path: "src/login.ts" }],
      });

      const newest = (await json(`/agent/sessions/${sessionId}/messages?limit=2`)).body;
      expect(ids(newest)).toEqual(["msg_asst_1", "msg_asst_2"]);
      const older = (await json(`/agent/sessions/${sessionId}/messages?limit=2&cursor=${newest.nextCursor}`)).body;
      expect(ids(older)).toEqual(["msg_user_1"]);
      expect(older.messages[0].parts[0].text).toBe("修一下登录页");
      expect(older).not.toHaveProperty("nextCursor");

      const after = (await json(`/agent/sessions/${sessionId}/messages?after=msg_user_1`)).body;
      expect(ids(after)).toEqual(["msg_asst_1", "msg_asst_2"]);
      const stale = await json(`/agent/sessions/${sessionId}/messages?after=msg_gone`);
      expect([stale.status, stale.body.error.code]).toEqual([409, "stale_cursor"]);
    });

    it("reconcile idle with the completed terminal, and keep the session record", async () => {
      const reconcile = (await json(`/agent/sessions/${sessionId}/reconcile?mode=full`)).body;
      expect(reconcile).toMatchObject({ busy: false, lastTerminal: { reason: "completed" }, queue: { steering: 0, followUp: 0 } });
      expect((await json(`/agent/sessions/${sessionId}`)).body).toMatchObject({
        id: sessionId,
        workspace: "/work/demo",
        directory: "/work/demo",
        title: "修正登录页手机号校验",
        status: "idle",
        messageCount: 3,
        stats: { outputTokens: 228 },
      });
      expect((await json(`/agent/todos?sessionId=${sessionId}`)).body.todos).toHaveLength(2);
      expect((await json("/agent/permissions")).body).toEqual([]);
      const list = (await json("/agent/sessions?workspace=%2Fwork%2Fdemo")).body.sessions;
      expect(list).toEqual([expect.objectContaining({ id: sessionId, time: expect.any(Object) })]);
    });
  });

  it("bind the sessions the client creates to the configured script", async () => {
    await fakes.control("engine", "config", { sessionScript: "queue" });
    const { body: session } = await post("/agent/sessions", { title: "" });
    const { body: answer } = await post(`/agent/sessions/${session.id}/prompt`, { text: "开始" });
    expect(answer).toEqual({ messageId: "msg_user_1", status: "started", execution: "confirmed" });
    // The turn holds for a follow-up: the next prompt is queued as the script's second message.
    await until(async () => (await post("/__fixture/script-state", { sessionId: session.id })).body.waiting?.for === "prompt");
    expect((await post(`/agent/sessions/${session.id}/prompt`, { text: "再来" })).body).toMatchObject({ status: "queued", messageId: "msg_user_2" });
  });

  it("end a turn whose answer lacks what the script reads, and say why", async () => {
    const session = await createSession("turn-basic");
    await post("/__fixture/run", { sessionId: session.id, pace: false });
    await post("/agent/permissions/perm_1", {});
    await until(async () => !(await post("/__fixture/script-state", { sessionId: session.id })).body.running);
    const { body: state } = await post("/__fixture/script-state", { sessionId: session.id });
    expect(state.error).toMatch(/^turn-basic:\d+: \$answer\.decision has no value$/);
    expect((await json("/agent/health")).status).toBe(200); // the fake lives on
  });

  it("start with the onboarding answered, again after a reset", async () => {
    await json("/agent/settings", { method: "PUT", body: JSON.stringify({ persona: { onboarded: "" } }) });
    await fakes.control("engine", "reset", {});
    expect((await json("/agent/settings")).body).toMatchObject({ persona: { onboarded: "1" } });
  });

  it("mark a create the client aborted in the log", async () => {
    await fakes.control("engine", "script", { method: "POST", path: "/agent/sessions", hang: true, times: 1 });
    const controller = new AbortController();
    const request = fetch(`${engine()}/agent/sessions`, { method: "POST", body: "{}", signal: controller.signal });
    await fakes.requestsSeen("engine", "POST", "/agent/sessions");
    controller.abort();
    await expect(request).rejects.toThrow();
    await until(async () => (await fakes.requests("engine")).some((r) => r.path === "/agent/sessions" && r.aborted));
    const quick = await post("/agent/sessions", { workspace: "/w" });
    expect(quick.status).toBe(200);
    const log = (await fakes.requests("engine")).filter((r) => r.path === "/agent/sessions");
    expect(log.map((r) => Boolean(r.aborted))).toEqual([true, false]);
  });
});

describe("stream faults", () => {
  const hubDeps = () => ({ baseUrl: engine, ticket: async () => null });

  // A pushed frame's `data` is the whole envelope (seq and boot filled in by the fake).
  const settled = { data: { type: "prompt.settled", sessionId: "s", workspace: "/w", data: {} } };

  it("skip-seq leaves one hole, and the hub's gap listener fires", async () => {
    const hub = createAgentEventHub(hubDeps(), () => {});
    const gaps: Array<{ expectedAfter: number; serverSeq: number }> = [];
    const seen: number[] = [];
    hub.onGap((gap) => void gaps.push(gap));
    hub.subscribe((event) => void seen.push(event.seq as number));
    hub.retain();
    await until(() => hub.state() === "open");
    await fakes.control("engine", "push", settled);
    await until(() => seen.length === 1);
    await fakes.control("engine", "skip-seq", {});
    await fakes.control("engine", "push", settled);
    await until(() => gaps.length === 1);
    expect(gaps[0]).toEqual({ expectedAfter: seen[0], serverSeq: seen[0]! + 2 });
    hub.dispose();
  });

  it("restart gives a new boot and a baseline frame", async () => {
    const first = await openEventStream();
    const { body } = await post("/__fixture/restart", {});
    expect(body.boot).not.toBe(first.baseline.boot);
    const second = await openEventStream();
    expect(second.baseline).toMatchObject({ type: "server.connected", baseline: true, boot: body.boot, seq: 0 });
  });
});
