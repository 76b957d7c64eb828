// @vitest-environment jsdom
// Sending, both queues, loop mode, stop and compaction. Loop rules run on a stubbed prompt; the
// queue, stop and compaction rules run against the fake engine over HTTP (its 409 while a turn
// runs, scripted failures, queued steering), with the turn state fed as engine events.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { composerSend, type SessionRuntimeStoreOptions } from "../../../src/conversation/session";
import { createSessionActions } from "../../../src/conversation/session/manager";
import { AgentApiError } from "../../../src/foundation/engine/errors";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { createManualClock, until } from "../../support/manualClock";
import { answerWaitsUntilDone } from "./fakeEngineSupport";
import { assistant, ev, makeStore, text, user, type TestStore } from "./sessionStoreSupport";

const stores: TestStore[] = [];
afterEach(() => {
  for (const made of stores.splice(0)) made.store.dispose();
  localStorage.clear();
});
const quiet: SessionRuntimeStoreOptions = {
  sessionFn: async () => ({}),
  todosFn: async () => [],
  pendingPermissionsFn: async () => [],
  pendingQuestionsFn: async () => [],
};
function store(options: SessionRuntimeStoreOptions = {}, sessionId?: string): TestStore {
  const made = makeStore({ ...quiet, ...options }, {}, sessionId);
  stores.push(made);
  return made;
}
let endTs = 100;
const turnEnd = (reason: string) => ev("session.status", { status: "idle", reason }, { ts: ++endTs });
const busy = () => ev("session.status", { status: "busy" }, { ts: ++endTs });

describe("loop mode", () => {
  function loopStore() {
    const sent: string[] = [];
    const made = store({ promptFn: async (_id, body) => (sent.push(String(body.text)), { messageId: `m${sent.length}`, status: "started" }) });
    return { ...made, sent };
  }

  it("runs a counted loop to its end and turns itself off", async () => {
    const { store: s, sent, toasts } = loopStore();
    s.loopCommand("3 summarize");
    expect(s.loopSnapshot()).toMatchObject({ phase: "running", prompt: "summarize", limit: { kind: "count", max: 3 } });
    for (let round = 1; round <= 3; round += 1) {
      await until(() => sent.length === round);
      s.applyEvent(turnEnd("completed"));
    }
    expect(sent).toEqual(["summarize", "summarize", "summarize"]);
    expect(s.loopSnapshot().phase).toBe("off");
    expect(toasts).toEqual(["循环模式已开启", "循环已完成 3 轮，已自动关闭"]);
  });

  it.each([
    ["10m", { phase: "armed", limit: { kind: "duration", ms: 600_000 } }, "循环模式待命：下一条发送的消息将作为循环体反复执行"],
    ["3 5m x", { phase: "off" }, "循环参数无效：次数与时长只能二选一"],
    ["0", { phase: "off" }, "循环参数无效：上限需为正数"],
    ["2h check", { phase: "running", prompt: "check", limit: { kind: "duration", ms: 7_200_000 } }, "循环模式已开启"],
  ])("/loop %s", (argument, snapshot, toast) => {
    const { store: s, toasts } = loopStore();
    s.loopCommand(argument);
    expect(s.loopSnapshot()).toMatchObject(snapshot);
    expect(toasts).toEqual([toast]);
  });

  it("arms on an empty argument and turns off on the next; an armed loop takes the next prompt as its body", async () => {
    const { store: s, sent, toasts } = loopStore();
    s.loopCommand("");
    s.loopCommand("  ");
    expect(toasts).toEqual(["循环模式待命：下一条发送的消息将作为循环体反复执行", "循环模式已关闭"]);
    s.loopCommand("");
    await s.sendPrompt("  看看日志  ");
    expect(s.loopSnapshot()).toMatchObject({ phase: "running", prompt: "看看日志" });
    expect(sent).toEqual(["看看日志"]);
  });

  it("pauses on an aborted turn and resubmits the body on resume", async () => {
    const { store: s, sent } = loopStore();
    s.loopCommand("5 跑测试");
    await until(() => sent.length === 1);
    s.applyEvent(turnEnd("aborted"));
    expect(s.loopSnapshot()).toMatchObject({ phase: "paused", rounds: 0 });
    s.loopCommand("RESUME");
    await until(() => sent.length === 2);
    expect(s.loopSnapshot().phase).toBe("running");
    expect(sent[1]).toBe("跑测试");
  });
});

describe("held queue offers and the orphan notice", () => {
  /** A store whose first `refusals` prompts the engine refuses with 409. */
  function refusingStore(refusals: number, options: SessionRuntimeStoreOptions = {}) {
    const sent: Record<string, unknown>[] = [];
    const offers: { text: string; onClick?: () => void }[] = [];
    const made = store({
      promptFn: async (_id, body) => {
        sent.push(body);
        if (sent.length <= refusals) throw new AgentApiError(409, { code: "session_busy", message: "会话正在运行" });
        return { messageId: `m${sent.length}`, status: "started" };
      },
      toastFn: (value, _level, onClick) => void offers.push({ text: value, ...(onClick ? { onClick } : {}) }),
      ...options,
    });
    return { ...made, sent, offers };
  }

  it("offers to resend held prompts after an aborted turn and flushes them when taken", async () => {
    const { store: s, sent, offers } = refusingStore(2);
    await s.sendPrompt("一");
    await s.sendPrompt("二");
    s.applyEvent(turnEnd("aborted"));
    expect(offers.map((offer) => offer.text)).toEqual(["队列 2 条消息未发送，点击重发"]);
    offers[0]!.onClick!();
    await until(() => sent.length === 3);
    expect(sent[2]).toMatchObject({ text: "一\n\n二", clientRequestId: sent[0]!.clientRequestId });
  });

  it("puts a flush's items back, saved, when the store is disposed before the engine answers; a forget still clears them", async () => {
    const { store: s, sent } = refusingStore(2, {
      // The flush's prompt hangs until its request is aborted.
      promptFn: async (_id, body, signal) => {
        sent.push(body);
        if (sent.length <= 2) throw new AgentApiError(409, { code: "session_busy", message: "会话正在运行" });
        return new Promise((_resolve, reject) => signal?.addEventListener("abort", () => reject(new Error("aborted"))));
      },
    });
    const sessionId = s.sessionId;
    await s.sendPrompt("一");
    await s.sendPrompt("二");
    expect(localStorage.getItem(`zuvi:agent-queue:${sessionId}`)).not.toBeNull();
    s.applyEvent(turnEnd("completed"));
    expect(sent[2]).toMatchObject({ text: "一\n\n二" });
    expect(localStorage.getItem(`zuvi:agent-queue:${sessionId}`)).toBeNull();
    s.dispose();
    await Promise.resolve();
    const reopened = store({}, sessionId).store;
    expect(reopened.queuedPrompts().map((item) => [item.text, "clientRequestId" in item && item.clientRequestId])).toEqual([
      ["一", sent[0]!.clientRequestId],
      ["二", sent[1]!.clientRequestId],
    ]);
    expect(reopened.heldZoneUsers()).toHaveLength(2);

    // Deleting the session disposes and then clears its keys: nothing comes back afterwards.
    const again = store({ promptFn: (_id, _body, signal) => new Promise((_resolve, reject) => signal?.addEventListener("abort", () => reject(new Error("aborted")))) }, sessionId).store;
    again.applyEvent(turnEnd("completed"));
    createSessionActions(() => again.dispose()).forgetSession(sessionId);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(localStorage.getItem(`zuvi:agent-queue:${sessionId}`)).toBeNull();
  });

  it("inserts a held prompt as steering while busy and puts it back at the front when that fails", async () => {
    const { store: s, sent } = refusingStore(3);
    await s.sendPrompt("一");
    await s.sendPrompt("二");
    s.applyEvent(busy());
    const [first, second] = s.queuedPrompts();
    await expect(s.insertQueued(second!.id)).rejects.toThrow("会话正在运行");
    expect(sent[2]).toMatchObject({ text: "二", queue: "steer", clientRequestId: sent[1]!.clientRequestId });
    expect(s.queuedPrompts().map((item) => item.id)).toEqual([second!.id, first!.id]);
    await s.insertQueued(second!.id);
    expect(s.getMessage(second!.id) ?? s.pendingUsersList().find((m) => m.clientRequestId === sent[1]!.clientRequestId)).toMatchObject({ pending: true, steering: true });
  });

  it.each([
    ["a last user message without an answer", [user("u1", "在吗"), assistant("a0", [text("p", "在")]), user("u2", "继续")], ["上次会话中断，最后一条消息未获回复，可直接重新发送"]],
    ["an answered last message", [user("u1", "在吗"), assistant("a1", [text("p", "在")])], []],
  ])("after the first idle load, notices %s", async (_name, messages, expected) => {
    const { store: s, offers } = refusingStore(0, { fetchLastPage: async () => ({ messages }) });
    await s.loadInitial();
    await s.loadInitial();
    expect(offers.map((offer) => offer.text)).toEqual(expected);
  });

  it("the composer send clears the field at once and gives the text back after a failure unless the user typed anew", async () => {
    const field = { text: "你好", attachments: ["a.png"] as unknown[] };
    const hooks = {
      getText: () => field.text,
      setText: (value: string) => void (field.text = value),
      getAttachments: () => field.attachments,
      setAttachments: (value: unknown[]) => void (field.attachments = value),
    };
    const sent: string[] = [];
    expect(await composerSend({ ...hooks, getText: () => "  ", getAttachments: () => [], send: async () => {} })).toBe(false);
    const failing = composerSend({ ...hooks, send: async () => Promise.reject(new Error("断网")), onError: (error) => void sent.push(String(error)) });
    expect(field).toEqual({ text: "", attachments: [] });
    expect(await failing).toBe(true);
    expect(field).toEqual({ text: "你好", attachments: ["a.png"] });
    const typedMeanwhile = composerSend({ ...hooks, send: async () => { field.text = "新内容"; throw new Error("断网"); } });
    expect(await typedMeanwhile).toBe(true);
    expect(field).toEqual({ text: "新内容", attachments: ["a.png"] });
    expect(sent).toEqual(["Error: 断网"]);
  });
});

describe("sending against the fake engine", () => {
  let fakes: FakeServices;
  let sessionId: string;
  beforeAll(async () => {
    fakes = await startFakeServices(["engine"]);
  });
  afterAll(() => fakes?.stop());
  const engineUrl = () => fakes.addresses.engine!.url;

  async function call(method: string, path: string, body: unknown, signal?: AbortSignal): Promise<unknown> {
    const response = await fetch(`${engineUrl()}${path}`, { method, signal, headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
    const answer = (await response.json()) as { error?: { code?: string; message?: string } };
    if (!response.ok) throw new AgentApiError(response.status, { code: answer.error?.code ?? "", message: answer.error?.message ?? "" });
    return answer;
  }
  const writes = (): SessionRuntimeStoreOptions => ({
    promptFn: (id, body, signal) => call("POST", `/agent/sessions/${id}/prompt`, body, signal),
    abortFn: (id, stopActionId, afterStopActionId, ownerEpoch) => call("POST", `/agent/sessions/${id}/abort`, { stopActionId, afterStopActionId, ownerEpoch }),
    compactFn: (id, instructions, signal) => call("POST", `/agent/sessions/${id}/compact`, { instructions }, signal),
  });
  const prompts = async () =>
    (await fakes.requests("engine")).filter((request) => request.method === "POST" && request.path === `/agent/sessions/${sessionId}/prompt`).map((request) => request.body as Record<string, unknown>);

  /** A session whose scripted turn runs and waits at its permission. */
  beforeEach(async () => {
    await fakes.control("engine", "reset", {});
    ({ id: sessionId } = (await fakes.control("engine", "sessions", { workspace: "/work/demo", script: "turn-basic" })) as { id: string });
    await fakes.control("engine", "run", { sessionId, prompt: { text: "修一下登录页" }, pace: false });
    await until(async () => ((await fakes.control("engine", "script-state", { sessionId })) as { waiting: unknown }).waiting !== null);
  });

  it("steers a busy session: the prompt goes out with queue \"steer\" and waits as a pending steering message", async () => {
    const made = store(writes(), sessionId);
    made.store.applyEvent(busy());
    await made.store.sendPrompt("先别改接口");
    expect((await prompts()).at(-1)).toMatchObject({ text: "先别改接口", queue: "steer" });
    const [pending] = made.store.pendingUsersList();
    expect(pending).toMatchObject({ pending: true, steering: true, parts: [expect.objectContaining({ text: "先别改接口" })] });
    expect(pending!.id).toMatch(/^msg/);
    expect(made.store.queuedKindOf(pending!.id)).toBe("steer");
  });

  /** Two prompts the engine refused with 409 while the store thought it idle. */
  async function twoHeld(made: TestStore) {
    await made.store.sendPrompt("补一个测试");
    await made.store.sendPrompt("再跑一遍");
    const held = made.store.queuedPrompts();
    const refused = (await prompts()).slice(-2);
    expect(held.map((item) => [item.text, "clientRequestId" in item ? item.clientRequestId : null])).toEqual(
      refused.map((body) => [body.text, body.clientRequestId]),
    );
    expect(made.store.heldZoneUsers().map((message) => message.heldQueue)).toEqual([true, true]);
    expect(made.store.sending()).toBe(false);
    return refused;
  }

  it("holds prompts refused with 409 and sends them as one prompt after the next completed turn", async () => {
    const made = store(writes(), sessionId);
    const refused = await twoHeld(made);
    await answerWaitsUntilDone(engineUrl(), sessionId);
    const before = (await prompts()).length;
    made.store.applyEvent(turnEnd("completed"));
    await until(async () => (await prompts()).length === before + 1);
    expect((await prompts()).at(-1)).toMatchObject({ text: "补一个测试\n\n再跑一遍", clientRequestId: refused[0]!.clientRequestId });
    expect(made.store.queuedPrompts()).toEqual([]);
    expect(localStorage.getItem(`zuvi:agent-queue:${sessionId}`)).toBeNull();
  });

  it("keeps both held prompts, saved, when the flush's prompt fails with 500", async () => {
    const made = store(writes(), sessionId);
    await twoHeld(made);
    await answerWaitsUntilDone(engineUrl(), sessionId);
    await fakes.control("engine", "prompt-failures", { sessionId, failures: [{ status: 500, code: "internal", message: "引擎内部错误" }] });
    made.store.applyEvent(turnEnd("completed"));
    await until(() => made.store.queuedPrompts().length === 2);
    expect(made.store.timeline().filter((entry) => entry.type === "message").map((entry) => made.store.getMessage(entry.id)?.heldQueue)).toEqual([true, true]);
    const reloaded = store(writes(), sessionId);
    expect(reloaded.store.queuedPrompts().map((item) => item.text)).toEqual(["补一个测试", "再跑一遍"]);
    expect(reloaded.store.heldZoneUsers()).toHaveLength(2);
  });

  it("marks a prompt that fails otherwise as failed with the engine's reason", async () => {
    await answerWaitsUntilDone(engineUrl(), sessionId);
    await fakes.control("engine", "prompt-failures", { sessionId, failures: [{ status: 500, code: "internal", message: "引擎内部错误" }] });
    const made = store(writes(), sessionId);
    await expect(made.store.sendPrompt("你好")).rejects.toThrow("引擎内部错误");
    const [message] = [...made.store.internals.state.messages.values()];
    expect(message).toMatchObject({ failed: true, failReason: "引擎内部错误（HTTP 500）" });
    expect(made.store.sending()).toBe(false);
  });

  it("reports a stop the engine never confirms as unconfirmed after 8 s, and one it takes as accepted", async () => {
    const clock = createManualClock();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const made = store({ ...writes(), now: clock.now, setTimer: clock.setTimer, clearTimer: clock.clearTimer }, sessionId);
    made.store.applyEvent(busy());
    const outcome = made.store.abort();
    await until(() => clock.pendingDelays().length > 0);
    await clock.advance(7_800);
    expect(made.store.abortUnconfirmed()).toBe(false);
    await clock.advance(200);
    expect(await outcome).toBe("unconfirmed");
    expect(made.store.abortUnconfirmed()).toBe(true);
    expect(made.store.stopRequests()).toBe(0);
    expect(warn).toHaveBeenCalledWith(`[agent] abort 8000ms 无终态帧，转「状态待确认」第三态（session=${sessionId}）`);
    warn.mockRestore();

    await fakes.control("engine", "stop-episode", { sessionId, stopEpisode: { epoch: 3, ownerEpoch: 2, count: 0, phase: "idle" } });
    made.store.applyEvent(ev("queue.snapshot", { stopEpisode: { epoch: 3, ownerEpoch: 2, count: 0, phase: "idle" } }));
    // The finished episode (count 0) made the store forget its last stop; the next one chains on.
    expect(await made.store.abort()).toBe("accepted");
    expect(made.store.stopEpisode()).toMatchObject({ epoch: 3, count: 1, phase: "settling", canStop: true });
    expect(await made.store.abort()).toBe("accepted");
    const bodies = (await fakes.requests("engine")).filter((request) => request.path.endsWith("/abort")).map((request) => request.body as Record<string, unknown>);
    expect(bodies[1]).toEqual({ stopActionId: bodies[1]!.stopActionId, ownerEpoch: 2 });
    expect(bodies[2]).toMatchObject({ ownerEpoch: 2, afterStopActionId: bodies[1]!.stopActionId });
  });

  it("refuses compaction while the session works and compacts when idle", async () => {
    const made = store(writes(), sessionId);
    made.store.applyEvent(busy());
    await expect(made.store.compact()).rejects.toThrow("请等待当前操作完成后再压缩上下文");
    await answerWaitsUntilDone(engineUrl(), sessionId);
    made.store.applyEvent(turnEnd("completed"));
    await made.store.compact("  只保留结论 ");
    expect(made.store.compacting()).toBe(false);
    const compacts = (await fakes.requests("engine")).filter((request) => request.path.endsWith("/compact"));
    expect(compacts.map((request) => request.body)).toEqual([{ instructions: "只保留结论" }]);
  });
});
