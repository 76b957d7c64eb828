// History merges, gap sync and reconcile: the merge rules on small pages, and the sync's request
// discipline against the fake engine over real HTTP, with the sync's timers on a manual clock.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { SessionRuntimeStoreOptions } from "../../../src/conversation/session";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { createManualClock, until } from "../../support/manualClock";
import { projectStore } from "../../../src/conversation/session";
import { expandEngineScript, expandedEvents } from "../../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { answerWaitsUntilDone, fakeEngineCalls } from "./fakeEngineSupport";
import { SCRIPT_ANSWERS } from "./scriptAnswers";
import { assistant, ev, makeStore, projectEvents, projectionAsHistory, SESSION, text, user, type TestStore } from "./sessionStoreSupport";

const stores: TestStore[] = [];
afterEach(() => {
  for (const made of stores.splice(0)) made.store.dispose();
});
function store(options: SessionRuntimeStoreOptions = {}): TestStore {
  const made = makeStore({ sessionFn: () => Promise.resolve({}), todosFn: () => Promise.resolve([]), pendingPermissionsFn: () => Promise.resolve([]), pendingQuestionsFn: () => Promise.resolve([]), ...options });
  stores.push(made);
  return made;
}
const ids = (made: TestStore) => made.store.internals.state.timeline.map((entry) => entry.id);

describe("history merge", () => {
  it("keeps a streamed text the page only knows the start of", async () => {
    const page = { messages: [user("u1", "hi"), assistant("a1", [text("p1", "hello")])] };
    const made = store({ fetchLastPage: () => Promise.resolve(page) });
    made.store.applyEvent(ev("message.start", assistant("a1", [text("p1", "")])));
    made.store.applyEvent(ev("message.delta", { messageId: "a1", partId: "p1", partType: "text", delta: "hello world" }));
    made.store.flushDeltas();
    await made.store.loadInitial();
    expect(made.store.getMessage("a1")!.parts[0]).toMatchObject({ text: "hello world" });
    expect(ids(made)).toEqual(["u1", "a1"]);
  });

  it("counts once the streamed text a page already holds while it still waits for its frame", async () => {
    // The stream's chunks arrive before the page is asked for; the frame that would show them
    // comes after the page's answer, which already holds them.
    const page = { messages: [user("u1", "hi"), assistant("a1", [text("p1", "Reply ready. Let's work on **写一个 hel")])] };
    const made = store({ fetchLastPage: () => Promise.resolve(page) });
    made.store.applyEvent(ev("message.start", assistant("a1", [])));
    for (const delta of ["Reply ready.", " Let's work ", "on **写一个 hel"]) {
      made.store.applyEvent(ev("message.delta", { messageId: "a1", partId: "p1", partType: "text", delta }));
    }
    await made.store.loadInitial();
    made.runFrames();
    made.store.applyEvent(ev("message.delta", { messageId: "a1", partId: "p1", partType: "text", delta: "lo world**." }));
    made.runFrames();
    expect(made.store.getMessage("a1")!.parts[0]).toMatchObject({ text: "Reply ready. Let's work on **写一个 hello world**." });
  });

  it("does not bring back from an older page a message removed live", async () => {
    const pages = [{ messages: [user("u2", "second")], nextCursor: "c1" }, { messages: [user("u0", "gone"), user("u1", "first")] }];
    const made = store({ fetchLastPage: () => Promise.resolve(pages[0]), fetchOlder: () => Promise.resolve(pages[1]) });
    await made.store.loadInitial();
    made.store.applyEvent(ev("message.removed", { messageId: "u0" }));
    await made.store.loadOlder();
    expect(ids(made)).toEqual(["u1", "u2"]);
    expect(made.store.nextCursor()).toBeNull();
  });

  it("matches an optimistic message by its text and keeps its local attachments", async () => {
    const made = store({ fetchLastPage: () => Promise.resolve({ messages: [user("u1", "看这张图"), assistant("a1", [text("p1", "好的")])] }) });
    const { state } = made.store.internals;
    state.messages.set("local_1", { id: "local_1", role: "user", createdAt: 5, parts: [{ id: "t", kind: "text", text: "看这张图" }], pending: true, localAttachments: ["img.png"] });
    state.timeline.push({ type: "message", id: "local_1" });
    await made.store.loadInitial();
    expect(ids(made)).toEqual(["u1", "a1"]);
    expect(made.store.getMessage("u1")).toMatchObject({ localAttachments: ["img.png"], requestKey: "message:u1" });
    expect(made.store.getMessage("a1")?.requestKey).toBe("message:u1");
  });

  it("drops every history marker when a page brings another view epoch", async () => {
    const view = (epoch: string) => ({ version: 1, boot: "b", epoch, revision: 1, kind: "snapshot", items: [{ message: user("u1", "hi"), contentVersion: 1, ordinal: 0, streaming: false }], queue: [], receipts: {}, busy: false, terminal: null });
    const pages = [
      { messages: [], view: view("ep_1"), compactions: [{ id: "c1", ts: 950, reason: "auto" }], notices: [{ id: "n1", ts: 960, customType: "info", content: "x" }] },
      { messages: [], view: view("ep_2"), notices: [{ id: "n2", ts: 970, customType: "info", content: "y" }], labels: [{ targetId: "u1", label: "起点" }] },
    ];
    let call = 0;
    const made = store({ preferView: true, fetchLastPage: () => Promise.resolve(pages[call++]) });
    await made.store.loadInitial();
    expect(ids(made)).toEqual(["u1", "mch_c1", "mno_n1"]);
    await made.store.syncGap(true, "gap");
    expect(ids(made)).toEqual(["u1", "mno_n2"]);
    expect(made.store.internals.state.markers.has("mch_c1")).toBe(false);
    expect(made.store.getLabels("u1")).toEqual(["起点"]);
  });
});

let fakes: FakeServices;
beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
const engineUrl = () => fakes.addresses.engine!.url;

describe("gap sync and reconcile against the fake engine", () => {
  let sessionId: string;
  beforeEach(async () => {
    await fakes.control("engine", "reset", {});
    const created = (await fakes.control("engine", "sessions", { workspace: "/work/demo", script: "turn-view" })) as { id: string };
    sessionId = created.id;
    await fakes.control("engine", "run", { sessionId, prompt: { text: "修一下登录页" }, pace: false });
    await until(async () => !((await fakes.control("engine", "script-state", { sessionId })) as { running: boolean }).running);
    await fakes.control("engine", "requests", undefined, "DELETE").catch(() => undefined);
  });

  const engine = engineUrl;
  const messagesPath = () => `/agent/sessions/${sessionId}/messages`;
  const clock = createManualClock();
  function engineStore(limit = 30): TestStore {
    return store({
      setTimer: clock.setTimer,
      clearTimer: clock.clearTimer,
      // The test store has a fixed id of its own; it speaks for the engine's session.
      ...fakeEngineCalls(engine, () => sessionId, limit),
      sessionFn: () => Promise.resolve({}),
      todosFn: () => Promise.resolve([]),
    });
  }
  const logged = async (path: string) => (await fakes.requests("engine")).filter((request) => request.path === path);

  it("runs a gap sync requested while one runs once more afterwards, not beside it", async () => {
    const made = engineStore();
    await fakes.control("engine", "script", { path: messagesPath(), delayMs: 150, times: 2, body: { messages: [] } });
    const first = made.store.syncGap(true, "gap");
    const second = made.store.syncGap(false, "idle");
    expect(await Promise.all([first, second])).toEqual([true, true]);
    const requests = await logged(messagesPath());
    expect(requests).toHaveLength(2);
    expect(requests[1]!.at - requests[0]!.at).toBeGreaterThanOrEqual(140);
  });

  it("shows the syncing badge only after 800 ms, and never for an audit", async () => {
    for (const [reason, shown] of [["gap", true], ["audit", false]] as const) {
      const made = engineStore();
      await fakes.control("engine", "script", { path: messagesPath(), delayMs: 200, body: { messages: [] } });
      const sync = made.store.syncGap(true, reason);
      await clock.advance(799);
      expect(made.store.syncing()).toBe(false);
      await clock.advance(1);
      expect(made.store.syncing()).toBe(shown);
      await sync;
      expect(made.store.syncing()).toBe(false);
    }
  });

  it("retries a failed gap sync after 20 s with a full reconcile and a gap-retry sync", async () => {
    const made = engineStore();
    await fakes.control("engine", "script", { path: messagesPath(), status: 500, times: 1, body: { error: { code: "down", message: "down" } } });
    expect(await made.store.syncGap(true, "gap")).toBe(false);
    expect(made.store.internals.state.gapPending).toBe(true);
    await clock.advance(19_999);
    expect(await logged(`/agent/sessions/${sessionId}/reconcile`)).toHaveLength(0);
    await clock.advance(1);
    await until(() => !made.store.internals.state.gapPending);
    const reconciles = await logged(`/agent/sessions/${sessionId}/reconcile`);
    expect(reconciles.map((request) => request.query.mode)).toEqual(["full"]);
    expect(await logged(messagesPath())).toHaveLength(2);
    expect(ids(made)).toEqual(["msg_user_1", "msg_asst_1"]);
  });

  it("sends no reconcile after a 404 answer", async () => {
    const made = engineStore();
    await fakes.control("engine", "script", { path: `/agent/sessions/${sessionId}/reconcile`, status: 404, times: 1, body: { error: { code: "not_found", message: "no" } } });
    expect(await made.store.reconcile("full")).toBe(false);
    expect(await made.store.reconcile("light")).toBe(false);
    expect(await logged(`/agent/sessions/${sessionId}/reconcile`)).toHaveLength(1);
  });

  it.each([
    ["an older status", 1, false],
    ["a status newer than its asOf", Date.now() + 3_600_000, true],
  ])("a reconcile answer after %s sets busy state accordingly", async (_name, statusTs, busyAfter) => {
    const made = engineStore();
    made.store.applyEvent(ev("session.status", { status: "busy", turnStartedAt: 1 }, { ts: statusTs }));
    expect(await made.store.reconcile("light")).toBe(true);
    expect(made.store.busy()).toBe(busyAfter);
  });

  it("fails an older page whose cursor does not advance", async () => {
    const made = engineStore(1);
    await made.store.loadInitial();
    const cursor = made.store.nextCursor()!;
    expect(cursor).toBeTruthy();
    await fakes.control("engine", "script", { path: messagesPath(), times: 1, body: { messages: [], nextCursor: cursor } });
    await expect(made.store.loadOlder()).rejects.toThrow("History pagination cursor did not advance");
    expect(made.store.olderLoadFailed()).toBe(true);
    expect(made.store.loadingOlder()).toBe(false);
  });

  it("reloads as many settled messages as it held after a stale cursor", async () => {
    const made = engineStore(1);
    await made.store.loadInitial();
    expect(ids(made)).toEqual(["msg_asst_1"]);
    await fakes.control("engine", "script", { path: messagesPath(), status: 409, times: 1, body: { error: { code: "stale_cursor", message: "gone" } } });
    await made.store.loadOlder();
    expect(made.store.olderLoadFailed()).toBe(false);
    expect(ids(made)).toEqual(["msg_asst_1"]);
    expect(made.store.internals.state.pagesLoaded).toBe(1);
    // The last page, the refused older one, then the last page again: one page, as before.
    expect((await logged(messagesPath())).map((request) => request.query.cursor)).toEqual([undefined, "cur_msg_asst_1", undefined]);
    await made.store.loadOlder();
    expect(ids(made)).toEqual(["msg_user_1", "msg_asst_1"]);
  });
});

/** A session of the fake engine that has played `script` to its end (unpaced, from `startTs`). */
async function playedSession(script: string, startTs?: number): Promise<string> {
  const created = (await fakes.control("engine", "sessions", { workspace: "/work/demo", script, view: script.includes("view") })) as { id: string };
  await fakes.control("engine", "run", { sessionId: created.id, prompt: { text: "修一下登录页" }, pace: false, ...(startTs ? { startTs } : {}) });
  await answerWaitsUntilDone(engineUrl(), created.id);
  return created.id;
}

const scriptEvents = (script: string, sessionId: string, startTs = 0) =>
  expandedEvents(expandEngineScript(script, { sessionId, workspace: "/work/demo", prompt: { text: "修一下登录页" }, answer: SCRIPT_ANSWERS, startTs }));

describe("a store opened after its session's turn ended", () => {
  beforeEach(() => fakes.control("engine", "reset", {}));

  it.each(["turn-basic", "turn-view", "view-reset", "history-markers", "subagent", "queue", "error-retry"])(
    "shows after loadInitial what %s showed live, as history tells it",
    async (script) => {
      const sessionId = await playedSession(script);
      const made = store({ preferView: true, ...fakeEngineCalls(engineUrl, () => sessionId) });
      await made.store.loadInitial();
      const live = projectEvents(SESSION, scriptEvents(script, SESSION));
      expect(projectionAsHistory(projectStore(made.store.internals.state))).toEqual(projectionAsHistory(live));
      expect(made.store.loadingInitial()).toBe(false);
      expect(made.store.internals.state.gapPending).toBe(false);
    },
  );

  it("keeps one marker per compaction, meta change and notice when history follows the live stream", async () => {
    const startTs = 1_700_000_000_000;
    const sessionId = await playedSession("history-markers", startTs);
    const made = store(fakeEngineCalls(engineUrl, () => sessionId));
    for (const event of scriptEvents("history-markers", SESSION, startTs)) made.store.applyEvent(event);
    made.store.flushDeltas();
    const live = ids(made);
    expect(await made.store.syncGap(true, "gap")).toBe(true);
    expect(ids(made)).toEqual(live);
    const compaction = made.store.getMarker(live[1]!);
    expect(compaction).toMatchObject({ kind: "compaction", historyId: "cmp_1", entryTs: expect.any(Number), shortSummary: "已压缩较早的对话" });
  });
});

describe("gap sync after the last settled message", () => {
  beforeEach(() => fakes.control("engine", "reset", {}));

  it("merges what came after it, with its tools and labels, among the live messages", async () => {
    const sessionId = await playedSession("turn-basic");
    await fakes.control("engine", "history", { sessionId, labels: [{ targetId: "msg_asst_2", label: "结论" }] });
    const made = store(fakeEngineCalls(engineUrl, () => sessionId));
    const events = scriptEvents("turn-basic", SESSION);
    // The stream seen up to the user's message; the rest was missed.
    for (const event of events.slice(0, events.findIndex((event) => event.type === "prompt.settled"))) made.store.applyEvent(event);
    expect(await made.store.syncGap(false, "gap")).toBe(true);
    const after = (await fakes.requests("engine")).filter((request) => request.path.endsWith("/messages"));
    expect(after.map((request) => request.query.after)).toEqual(["msg_user_1"]);
    expect(ids(made)).toEqual(["msg_user_1", "msg_asst_1", "msg_asst_2"]);
    expect(made.store.getTool("call_edit_1")).toMatchObject({ status: "success" });
    expect(made.store.getLabels("msg_asst_2")).toEqual(["结论"]);
  });

  it.each([
    ["while the turn runs, only sets the gap flag", true, [undefined], false],
    ["when idle, reloads the pages it held", false, [undefined, undefined], true],
  ])("refused as stale %s", async (_name, busy, reloads, ok) => {
    const sessionId = await playedSession("turn-basic");
    const made = store(fakeEngineCalls(engineUrl, () => sessionId));
    // A message the engine no longer knows: the page after it is refused as stale.
    made.store.applyEvent(ev("message.end", user("msg_gone", "早先的话")));
    if (busy) made.store.applyEvent(ev("session.status", { status: "busy", turnStartedAt: 1 }));
    expect(await made.store.syncGap(false, "gap")).toBe(ok);
    const pages = (await fakes.requests("engine")).filter((request) => request.path.endsWith("/messages"));
    expect(pages.map((request) => request.query.after)).toEqual(["msg_gone", ...reloads.slice(1)]);
    expect(made.store.internals.state.gapPending).toBe(!ok);
    if (ok) expect(ids(made)).toEqual(["msg_user_1", "msg_asst_1", "msg_asst_2"]);
    else expect(ids(made)).toEqual(["msg_gone"]);
  });
});

describe("the orphan check after loads and reconciles", () => {
  it.each([
    ["an idle page", { messages: [] }, {}, 1],
    ["a busy page", { messages: [], busy: true, turnStartedAt: 5 }, {}, 0],
    ["an idle reconcile", null, { asOf: 20_000, busy: false, queue: { steering: 0, followUp: 0 }, subagents: [] }, 1],
    ["a reconcile older than the last status", null, { asOf: 1, busy: false, subagents: [] }, 0],
  ])("runs after %s", async (_name, page, answer, checks) => {
    let orphanChecks = 0;
    const made = makeStore(
      {
        sessionFn: () => Promise.resolve({}),
        todosFn: () => Promise.resolve([]),
        pendingPermissionsFn: () => Promise.resolve([]),
        pendingQuestionsFn: () => Promise.resolve([]),
        fetchLastPage: () => Promise.resolve(page),
        reconcileFn: () => Promise.resolve(answer),
      },
      { writers: { send: { checkOrphanedSend: () => void (orphanChecks += 1) } } },
    );
    stores.push(made);
    if (page) {
      await made.store.loadInitial();
    } else {
      made.store.applyEvent(ev("session.status", { status: "busy", turnStartedAt: 1 }, { ts: 10 }));
      await made.store.reconcile("light");
    }
    expect(orphanChecks).toBe(checks);
  });
});
