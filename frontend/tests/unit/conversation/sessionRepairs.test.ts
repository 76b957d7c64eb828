// Reconcile, the replay of pending interactions, the queue snapshot, the recovery after the event
// connection returns, and the session record refresh: what each takes from the engine's answers
// and what it leaves to newer events. Engine answers come from the fake engine over HTTP where
// the answer's content matters, from small stubs where only its timing does.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { SessionRuntimeStoreOptions, SessionStoreSeams } from "../../../src/conversation/session";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { until } from "../../support/manualClock";
import { answerWaitsUntilDone, fakeEngineCalls } from "./fakeEngineSupport";
import { ev, makeStore, type TestStore } from "./sessionStoreSupport";

let fakes: FakeServices;
beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(() => fakes.control("engine", "reset", {}));
const engineUrl = () => fakes.addresses.engine!.url;

const stores: TestStore[] = [];
afterEach(() => {
  for (const made of stores.splice(0)) made.store.dispose();
});
const quiet: SessionRuntimeStoreOptions = {
  sessionFn: () => Promise.resolve({}),
  todosFn: () => Promise.resolve([]),
  pendingPermissionsFn: () => Promise.resolve([]),
  pendingQuestionsFn: () => Promise.resolve([]),
};
function store(options: SessionRuntimeStoreOptions = {}, seams: SessionStoreSeams = {}, sessionId?: string): TestStore {
  const made = makeStore({ ...quiet, ...options }, seams, sessionId);
  stores.push(made);
  return made;
}

/** A fake engine session playing `script`, held where it waits or pauses first. */
async function heldSession(script: string, workspace = "/work/demo"): Promise<string> {
  const { id } = (await fakes.control("engine", "sessions", { workspace, script })) as { id: string };
  await fakes.control("engine", "run", { sessionId: id, prompt: { text: "修一下登录页" }, pace: false });
  await until(async () => {
    const state = (await fakes.control("engine", "script-state", { sessionId: id })) as { waiting: unknown; paused: boolean };
    return Boolean(state.waiting) || state.paused;
  });
  return id;
}
const reconcilePaths = async (sessionId: string) =>
  (await fakes.requests("engine")).filter((request) => request.path === `/agent/sessions/${sessionId}/reconcile`).map((request) => request.query.mode);

describe("reconcile", () => {
  it("runs one follow-up after the running reconcile, a full one when any asked for full", async () => {
    const sessionId = await heldSession("turn-basic");
    await fakes.control("engine", "script", { path: `/agent/sessions/${sessionId}/reconcile`, delayMs: 100, times: 1, body: { asOf: 1, busy: true, subagents: [] } });
    const made = store(fakeEngineCalls(engineUrl, () => sessionId), {}, sessionId);
    const runs = [made.store.reconcile("light"), made.store.reconcile("light"), made.store.reconcile("full"), made.store.reconcile("light")];
    expect(await Promise.all(runs)).toEqual([true, true, true, true]);
    expect(await reconcilePaths(sessionId)).toEqual(["light", "full"]);
    // The full one replayed the pending permission the turn waits at.
    expect(made.store.getMarker("mp_perm_1")).toMatchObject({ kind: "permission", requestId: "perm_1" });
  });

  it("takes busy state, queue counts and the stop episode only when the answer is newer than the events", async () => {
    const sessionId = await heldSession("queue-held");
    await fakes.control("engine", "stop-episode", { sessionId, stopEpisode: { epoch: 2, ownerEpoch: 1, count: 1, phase: "settling" } });
    const made = store(fakeEngineCalls(engineUrl, () => sessionId), {}, sessionId);
    expect(await made.store.reconcile("light")).toBe(true);
    expect(made.store.busy()).toBe(true);
    expect(made.store.queue()).toEqual({ steering: 1, followUp: 1 });
    expect(made.store.stopEpisode()).toMatchObject({ epoch: 2, count: 1, phase: "settling" });

    // Events newer than any answer the engine can give: the answer changes neither.
    const future = Date.now() + 3_600_000;
    made.store.applyEvent(ev("session.status", { status: "idle", reason: "completed" }, { ts: future }));
    made.store.applyEvent(ev("queue.updated", { steering: 0, followUp: 0 }, { ts: future }));
    expect(await made.store.reconcile("light")).toBe(true);
    expect(made.store.busy()).toBe(false);
    expect(made.store.queue()).toEqual({ steering: 0, followUp: 0 });
  });

  it("leaves queue counts alone when the queue changed while the answer was under way", async () => {
    let answer: (value: unknown) => void = () => {};
    const made = store({ reconcileFn: () => new Promise((resolve) => (answer = resolve)) });
    const running = made.store.reconcile("light");
    made.store.applyEvent(ev("queue.updated", { steering: 0, followUp: 2 }, { ts: 1 }));
    answer({ asOf: 50_000, busy: true, turnStartedAt: 1, queue: { steering: 0, followUp: 0 }, subagents: [] });
    expect(await running).toBe(true);
    expect(made.store.queue()).toEqual({ steering: 0, followUp: 2 });
    expect(made.store.busy()).toBe(true);
  });

  it.each([
    ["completed, with a held prompt from before it", "completed", 100, ["loop:completed", "flush", "orphan"]],
    ["completed, with a held prompt made after it", "completed", 300, ["loop:completed", "orphan"]],
    ["aborted", "aborted", 100, ["loop:aborted", "resend:aborted", "orphan"]],
  ])("hands a terminal on: %s", async (_name, reason, heldAt, calls) => {
    const seen: string[] = [];
    const made = store(
      { reconcileFn: () => Promise.resolve({ asOf: 500, busy: false, lastTerminal: { reason, at: 200 }, subagents: [] }) },
      {
        writers: {
          send: {
            loopTurnEnd: (why) => void seen.push(`loop:${why}`),
            flushHeldQueue: () => void seen.push("flush"),
            offerQueueResend: (why) => void seen.push(`resend:${why}`),
            checkOrphanedSend: () => void seen.push("orphan"),
          },
        },
      },
    );
    made.store.internals.state.heldQueue.push({ id: "q_1", text: "稍后", attachments: [], createdAt: heldAt, clientRequestId: "c_q1", held: true });
    made.store.internals.state.sending = true;
    expect(await made.store.reconcile("light")).toBe(true);
    expect(seen).toEqual(calls);
    expect(made.store.sending()).toBe(false);
  });

  it("merges subagents: adds, ends, revives, keeps what a newer event said, and ends the running ones it no longer lists", async () => {
    const made = store({
      reconcileFn: () =>
        Promise.resolve({
          asOf: 1000,
          busy: true,
          subagents: [
            { subagentId: "new", status: "running", lastText: "开始" },
            { subagentId: "ending", status: "done", durationMs: 900, summary: "完成了", toolCount: 3 },
            { subagentId: "revived", status: "running", tokens: 50 },
            { subagentId: "fresh", status: "error" },
          ],
        }),
    });
    const { state } = made.store.internals;
    const local = (subagentId: string, status: string, lastEventAt: number) => {
      state.subagents.set(subagentId, { subagentId, status } as never);
      state.subagentLastEventAt.set(subagentId, lastEventAt);
    };
    local("ending", "running", 10);
    local("revived", "done", 10);
    local("fresh", "running", 1000);
    local("missing", "running", 10);
    local("missingFresh", "running", 2000);
    expect(await made.store.reconcile("light")).toBe(true);
    const status = Object.fromEntries(made.store.subagentList().map((entry) => [entry.subagentId, entry.status]));
    expect(status).toEqual({ new: "running", ending: "done", revived: "running", fresh: "running", missing: "done", missingFresh: "running" });
    expect(made.store.useSubagent("ending")).toMatchObject({ durationMs: 900, summary: "完成了", toolCount: 3 });
    expect(made.store.useSubagent("revived")).toMatchObject({ tokens: 50 });
  });

  it("a subagents snapshot event merges like a reconcile answer", () => {
    const made = store();
    made.store.applyEvent(ev("subagents.snapshot", { asOf: 10, subagents: [{ subagentId: "s1", status: "running" }], stopEpisode: { epoch: 1, count: 0, phase: "idle" } }));
    expect(made.store.useSubagent("s1")).toMatchObject({ status: "running" });
    expect(made.store.stopEpisode()).toMatchObject({ epoch: 1 });
    expect(made.store.busy()).toBe(false);
  });
});

describe("interaction replay", () => {
  it("brings back the requests a session waits at, once, and none of another session", async () => {
    const sessionId = await heldSession("turn-basic", "/work/登录页");
    const other = await heldSession("turn-basic", "/work/登录页");
    const made = store(fakeEngineCalls(engineUrl, () => sessionId), {}, sessionId);
    made.store.applyEvent(ev("session.updated", { workspace: "/work/登录页" }, { sessionId }));
    expect(await made.store.replayPendingInteractions()).toBe(true);
    expect(await made.store.replayPendingInteractions()).toBe(true);
    const markers = made.store.internals.state.timeline.filter((entry) => entry.type === "marker").map((entry) => entry.id);
    expect(markers).toEqual(["mp_perm_1"]);
    expect(made.store.useInteraction("perm_1")).toMatchObject({ kind: "permission", request: { sessionId } });
    const lists = (await fakes.requests("engine")).filter((request) => request.path === "/agent/permissions");
    expect(lists.map((request) => decodeURIComponent(String(request.headers["x-tovu-workspace"])))).toEqual(["/work/登录页", "/work/登录页"]);
    // The list held the other session's request too; only this session's became an interaction.
    const pending = (await (await fetch(`${engineUrl()}/agent/permissions`)).json()) as { sessionId: string }[];
    expect(pending.map((request) => request.sessionId).sort()).toEqual([sessionId, other].sort());
    expect(made.store.internals.state.interactions.size).toBe(1);
  });

  it("a request answered before shows with its answer and no marker; a failed list counts as empty", async () => {
    const request = { requestId: "perm_9", sessionId: "ses_1", tool: "edit" };
    const made = store({
      pendingPermissionsFn: () => Promise.resolve([request]),
      pendingQuestionsFn: () => Promise.reject(new Error("down")),
    });
    made.store.internals.state.resolutions.set("perm_9", { decision: "allow" });
    expect(await made.store.replayPendingInteractions()).toBe(false);
    expect(made.store.useInteraction("perm_9")).toMatchObject({ resolved: { decision: "allow" } });
    expect(made.store.getMarker("mp_perm_9")).toBeUndefined();
  });
});

describe("queue snapshot and recovery", () => {
  it("convergeQueue takes the engine's queue like a queue snapshot event", async () => {
    const sessionId = await heldSession("queue-held");
    const made = store(fakeEngineCalls(engineUrl, () => sessionId), {}, sessionId);
    expect(await made.store.convergeQueue()).toBe(true);
    expect(made.store.queue()).toEqual({ steering: 1, followUp: 1 });
    expect(made.store.internals.state.engineQueue.map((item) => [item.id, item.queue])).toEqual([["msg_user_2", "steer"], ["msg_user_3", "followUp"]]);
    expect(made.store.stopEpisode()).toMatchObject({ epoch: 1, ownerEpoch: 1 });
  });

  it.each([
    ["everything answers", null, true, ["full"], 1],
    ["reconcile is unsupported", 404, false, ["full"], 1],
  ])("recoverRealtimeState when %s", async (_name, reconcileStatus, ok, modes, queueLoads) => {
    const sessionId = await heldSession("queue-held");
    if (reconcileStatus) {
      await fakes.control("engine", "script", { path: `/agent/sessions/${sessionId}/reconcile`, status: reconcileStatus, body: { error: { code: "not_found", message: "no" } } });
    }
    const made = store(fakeEngineCalls(engineUrl, () => sessionId), {}, sessionId);
    expect(await made.store.recoverRealtimeState()).toBe(ok);
    const log = await fakes.requests("engine");
    expect(await reconcilePaths(sessionId)).toEqual(modes);
    expect(log.filter((request) => request.path.endsWith("/queue"))).toHaveLength(queueLoads);
    expect(log.filter((request) => request.path.endsWith("/messages"))).toHaveLength(1);
    expect(made.store.queue()).toEqual({ steering: 1, followUp: 1 });
    await fakes.control("engine", "resume", { sessionId });
    await answerWaitsUntilDone(engineUrl(), sessionId);
  });

  it("recoverRealtimeState in view mode loads no queue snapshot", async () => {
    const { id: sessionId } = (await fakes.control("engine", "sessions", { workspace: "/work/demo", script: "turn-view", view: true })) as { id: string };
    await fakes.control("engine", "run", { sessionId, prompt: { text: "修一下登录页" }, pace: false });
    await answerWaitsUntilDone(engineUrl(), sessionId);
    const made = store({ preferView: true, ...fakeEngineCalls(engineUrl, () => sessionId) }, {}, sessionId);
    expect(await made.store.recoverRealtimeState()).toBe(true);
    expect((await fakes.requests("engine")).filter((request) => request.path.endsWith("/queue"))).toHaveLength(0);
    expect(made.store.internals.state.viewReady).toBe(true);
  });
});

describe("session record refresh", () => {
  it.each([
    ["takes meta, stats (absent: none) and busy from its status", { title: "新标题", status: "busy" }, { title: "新标题", stats: null, busy: true }],
    ["ignores a failure", new Error("down"), { title: "", stats: { old: true }, busy: false }],
  ])("%s", async (_name, answer, expected) => {
    const made = store({ sessionFn: () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer)) });
    made.store.applyEvent(ev("stats.updated", { old: true }));
    await made.store.refreshSession();
    expect({ title: made.store.title(), stats: made.store.stats(), busy: made.store.busy() }).toEqual(expected);
  });
});
