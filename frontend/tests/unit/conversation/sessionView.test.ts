import { afterEach, describe, expect, it, vi } from "vitest";
import { projectStore, VIEW_NOT_APPLIED } from "../../../src/conversation/session";
import { PENDING_FRAME_LIMIT } from "../../../src/conversation/session/view/fold";
import {
  expandEngineScript,
  expandedEvents,
} from "../../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { createManualClock, flushIo } from "../../support/manualClock";
import { SCRIPT_ANSWERS } from "./scriptAnswers";
import { assistant, ev, makeStore, projectEvents, SESSION, text, user, type TestStore } from "./sessionStoreSupport";

const hang = () => new Promise<never>(() => {});
const stores: TestStore[] = [];
afterEach(() => {
  for (const made of stores.splice(0)) made.store.dispose();
});

/** A store in view mode whose recovery page never answers unless the test says otherwise. */
function viewStore(options: Parameters<typeof makeStore>[0] = {}, seams: Parameters<typeof makeStore>[1] = {}): TestStore {
  const made = makeStore({ preferView: true, fetchLastPage: hang, ...options }, seams);
  stores.push(made);
  return made;
}

type Item = { message: Record<string, unknown>; contentVersion: number; ordinal: number; streaming: boolean };
const item = (message: Record<string, unknown>, contentVersion = 1, ordinal = 0, streaming = false): Item => ({
  message, contentVersion, ordinal, streaming,
});

interface ContentFields {
  items?: Item[];
  removed?: string[];
  queue?: unknown[];
  receipts?: Record<string, unknown>;
  busy?: boolean;
  turnStartedAt?: number | null;
  terminal?: unknown;
}

const frame = (kind: string, revision: number, fields: Record<string, unknown> = {}, epoch = "ep_1") =>
  ev("session.view", { version: 1, boot: "b1", epoch, revision, kind, ...fields });
const snapshot = (revision: number, fields: ContentFields = {}, epoch = "ep_1") =>
  frame("snapshot", revision, { items: [], queue: [], receipts: {}, busy: false, turnStartedAt: null, terminal: null, ...fields }, epoch);
const change = (revision: number, prevRevision: number, fields: ContentFields = {}, epoch = "ep_1") =>
  frame("change", revision, { prevRevision, items: [], queue: [], receipts: {}, busy: false, turnStartedAt: null, terminal: null, ...fields }, epoch);
const delta = (fields: { offset: number; delta: string; contentVersion: number; partId?: string; revision?: number }) =>
  ev("session.view.delta", {
    version: 1, boot: "b1", epoch: "ep_1", revision: fields.revision ?? 1, kind: "delta",
    messageId: "a1", partId: fields.partId ?? "p1", partType: "text", offset: fields.offset, delta: fields.delta, contentVersion: fields.contentVersion,
  });

const ids = (made: TestStore) => projectStore(made.store.internals.state).timeline.map((entry) => ("message" in entry ? entry.message : entry.marker));
const partText = (made: TestStore, id = "a1", index = 0) => {
  const part = made.store.getMessage(id)?.parts[index];
  return part && "text" in part ? part.text : undefined;
};

describe("session view: folding frames", () => {
  it("buffers a change that does not follow, and applies it after a later snapshot of lower revision", () => {
    const made = viewStore();
    const { store } = made;
    store.applyEvent(change(3, 2, { items: [item(assistant("a1", [text("p1", "later")]), 2)] }));
    expect(store.syncing()).toBe(true);
    expect(store.getMessage("a1")).toBeUndefined();
    expect(store.internals.state.view.pending).toHaveLength(1);

    store.applyEvent(snapshot(2, { items: [item(assistant("a1", [text("p1", "early")]), 1)] }));
    expect(partText(made)).toBe("later");
    expect(store.syncing()).toBe(false);
    expect(store.internals.state.view.revision).toBe(3);
    expect(store.internals.state.view.pending).toHaveLength(0);
  });

  it.each([
    ["frames", PENDING_FRAME_LIMIT + 1, ""],
    ["bytes", 2, "x".repeat(2.5 * 1024 * 1024)],
  ])("empties a buffer that would pass its limit of %s", (_limit, frames, filler) => {
    const { store } = viewStore();
    store.applyEvent(snapshot(1));
    for (let i = 0; i < frames; i += 1) {
      store.applyEvent(change(10 + i, 5, { items: [item(assistant(`a${i}`, [text("p1", filler)]))] }));
    }
    expect(store.internals.state.view.pending).toHaveLength(0);
    expect(store.syncing()).toBe(true);
  });

  it.each([
    ["appends in sync", { offset: 5, delta: " world", contentVersion: 2 }, "hello world", false],
    ["keeps only the part past a matching overlap", { offset: 3, delta: "lo!", contentVersion: 2 }, "hello!", false],
    ["opens a missing part", { offset: 0, delta: "new", contentVersion: 2, partId: "p2" }, "hello", false],
    ["flags an offset beyond the text", { offset: 6, delta: "x", contentVersion: 2 }, "hello", true],
    ["flags a mismatched overlap", { offset: 3, delta: "XX!", contentVersion: 2 }, "hello", true],
    ["ignores a repeated content version", { offset: 5, delta: " again", contentVersion: 1 }, "hello", false],
    ["flags a revision the view has not reached", { offset: 5, delta: "!", contentVersion: 2, revision: 2 }, "hello", true],
  ])("a delta %s", (_name, fields, expected, needsSync) => {
    const made = viewStore();
    made.store.applyEvent(snapshot(1, { items: [item(assistant("a1", [text("p1", "hello")]), 1, 0, true)] }));
    made.store.applyEvent(delta(fields));
    made.runFrames();
    expect(partText(made)).toBe(expected);
    expect(made.store.syncing()).toBe(needsSync);
    if ("partId" in fields) expect(partText(made, "a1", 1)).toBe("new");
  });

  it("projects deltas at most once per frame, without a timeline rebuild", () => {
    const made = viewStore();
    made.store.applyEvent(snapshot(1, { items: [item(assistant("a1", [text("p1", "a")]), 1, 0, true)] }));
    const timeline = made.store.internals.state.timeline;
    made.store.applyEvent(delta({ offset: 1, delta: "b", contentVersion: 2 }));
    made.store.applyEvent(delta({ offset: 2, delta: "c", contentVersion: 3 }));
    expect(made.frames).toHaveLength(1);
    expect(partText(made)).toBe("a");
    made.runFrames();
    expect(partText(made)).toBe("abc");
    expect(made.store.internals.state.timeline).toBe(timeline);
  });

  it("never brings back a removed message or a replaced predecessor", () => {
    const made = viewStore();
    const { store } = made;
    store.applyEvent(snapshot(1, { items: [item(user("u1", "hi")), item(assistant("a0", [text("p1", "draft")]), 1, 1, true)] }));
    store.applyEvent(change(2, 1, { items: [item(assistant("a1", [text("p1", "final")], { previousMessageId: "a0" }), 1, 1)], removed: ["u1"] }));
    store.applyEvent(change(3, 2, { items: [item(user("u1", "hi"), 5), item(assistant("a0", [text("p1", "draft")]), 9, 1)] }));
    expect(ids(made)).toEqual(["a1"]);
    expect(store.getMessage("u1")).toBeUndefined();
  });

  it("ignores frames of a retired epoch", () => {
    const made = viewStore();
    made.store.applyEvent(snapshot(4, { items: [item(assistant("old", [text("p1", "x")]))] }));
    made.store.applyEvent(snapshot(1, { items: [item(assistant("new", [text("p1", "y")]))] }, "ep_2"));
    expect(made.store.internals.state.view.retired.has("b1/ep_1")).toBe(true);
    for (const late of [change(5, 4, { items: [item(assistant("old2"))] }), snapshot(6, { items: [item(assistant("old3"))] }), frame("reset", 9)]) {
      made.store.applyEvent(late);
    }
    expect(ids(made)).toEqual(["new"]);
    expect(made.store.syncing()).toBe(false);
  });

  it("a reset of a newer revision waits for the snapshot it names", () => {
    const made = viewStore();
    made.store.applyEvent(snapshot(2, { items: [item(assistant("a1"))] }));
    made.store.applyEvent(frame("reset", 2));
    expect(made.store.syncing()).toBe(false);
    made.store.applyEvent(frame("reset", 1, {}, "ep_2"));
    expect(made.store.syncing()).toBe(true);
    made.store.applyEvent(snapshot(3, { items: [item(assistant("stale"))] }));
    expect(ids(made)).toEqual(["a1"]);
    made.store.applyEvent(snapshot(1, { items: [item(assistant("fresh"))] }, "ep_2"));
    expect(ids(made)).toEqual(["fresh"]);
    expect(made.store.syncing()).toBe(false);
  });

  it("gives one idle status per terminal, however often the view repeats it", () => {
    const turnEnds: string[] = [];
    const made = viewStore({}, { writers: { send: { loopTurnEnd: (reason) => void turnEnds.push(reason) } } });
    const terminal = { revision: 2, reason: "completed", at: 500 };
    made.store.applyEvent(snapshot(1, { busy: true, turnStartedAt: 100, items: [item(assistant("a1"), 1, 0, true)] }));
    expect(made.store.busy()).toBe(true);
    made.store.applyEvent(change(2, 1, { terminal, items: [item(assistant("a1", [text("p1", "done")]), 2)] }));
    made.store.applyEvent(change(3, 2, { terminal, items: [item(assistant("a2"), 1, 1)] }));
    made.store.applyEvent(snapshot(3, { terminal }));
    expect(turnEnds).toEqual(["completed"]);
    expect(made.store.busy()).toBe(false);
  });
});

describe("session view: projection", () => {
  const queued = (messageId: string, clientRequestId: string, queue = "followUp") => ({ messageId, text: "later", timestamp: 50, queue, clientRequestId });

  it.each([
    ["sent by this store, without a receipt, stays pending with its acceptance unknown", true, undefined, { pending: true, acceptanceUnknown: true, steering: false }],
    ["sent elsewhere, without a receipt, goes", false, undefined, null],
    ["with a lost receipt fails", true, { clientRequestId: "c1", state: "lost" }, { failed: true }],
    ["with an admitted receipt goes", true, { clientRequestId: "c1", state: "admitted" }, null],
  ])("a queued message leaving the view queue %s", (_name, sentHere, receipt, expected) => {
    const made = viewStore();
    const { store } = made;
    if (sentHere) store.internals.state.sentClientRequestIds.add("c1");
    store.applyEvent(snapshot(1, { busy: true, turnStartedAt: 10, queue: [queued("q1", "c1", "steer")] }));
    expect(store.getMessage("q1")).toMatchObject({ pending: true, steering: true, clientRequestId: "c1" });
    expect(store.queue()).toEqual({ steering: 1, followUp: 0 });
    store.applyEvent(change(2, 1, { busy: true, turnStartedAt: 10, receipts: receipt ? { q1: receipt } : {} }));
    const message = store.getMessage("q1");
    if (expected === null) expect(message).toBeUndefined();
    else expect(message).toMatchObject(expected);
    expect(store.queue()).toEqual({ steering: 0, followUp: 0 });
  });

  it("an optimistic message hands its attachments to the view's message of the same request and goes", () => {
    const made = viewStore();
    const { state } = made.store.internals;
    state.messages.set("local_1", { ...user("local_1", "看图"), parts: [text("t", "看图")], pending: true, clientRequestId: "c7", localAttachments: ["img"] } as never);
    state.timeline.push({ type: "message", id: "local_1" });
    made.store.applyEvent(snapshot(1, { items: [item(user("m1", "看图"))], receipts: { m1: { clientRequestId: "c7", state: "admitted" } } }));
    expect(made.store.getMessage("local_1")).toBeUndefined();
    expect(made.store.getMessage("m1")).toMatchObject({ localAttachments: ["img"], requestKey: "request:c7" });
    expect(state.currentRequestKey).toBe("request:c7");
  });

  it("places markers after the last message not later than them, and keeps local messages last", () => {
    const made = viewStore();
    const { store } = made;
    store.applyEvent(ev("notice.message", { id: "n1", customType: "info", content: "between" }, { ts: 150 }));
    store.applyEvent(ev("notice.message", { id: "n0", customType: "info", content: "first" }, { ts: 5 }));
    const { state } = store.internals;
    state.messages.set("local_9", { ...user("local_9", "draft"), failed: true } as never);
    state.timeline.push({ type: "message", id: "local_9" });
    store.applyEvent(snapshot(1, {
      items: [item({ ...user("u1", "q"), createdAt: 100 }), item({ ...assistant("a1"), createdAt: 200, error: { message: "boom" } }, 1, 1)],
    }));
    expect(ids(made)).toEqual([
      state.timeline[0]!.id, "u1", state.timeline[2]!.id, "a1", "me_message_a1", "local_9",
    ]);
    expect(state.timeline.filter((entry) => entry.type === "marker").map((entry) => state.markers.get(entry.id)!.ts)).toEqual([5, 150, 200]);
    expect(store.getMessage("a1")?.requestKey).toBe("message:u1");
  });

  it("turn-view ends with the same compact projection as the same turn told by plain events", () => {
    const events = expandedEvents(
      expandEngineScript("turn-view", { sessionId: SESSION, workspace: "/w", prompt: { text: "修一下登录页" }, answer: SCRIPT_ANSWERS }),
    );
    const made = viewStore();
    for (const event of events) made.store.applyEvent(event);
    made.runFrames();
    const asViewed = projectStore(made.store.internals.state);

    const final = (events.at(-1)!.data.items as Item[])[0]!.message;
    const userMessage = (events[0]!.data.items as Item[])[0]!.message;
    const tools = events.filter((event) => event.type.startsWith("tool."));
    const plain = [
      ev("session.status", { status: "busy", turnStartedAt: 1 }),
      ev("message.start", userMessage),
      ev("message.end", userMessage),
      ev("message.start", { ...final, parts: [] }),
      ...tools,
      ev("message.end", final),
      ev("session.status", { status: "idle", reason: "completed" }),
    ];
    expect(asViewed).toEqual(projectEvents(SESSION, plain));
    expect(asViewed.timeline.map((entry) => ("message" in entry ? entry.parts : []))).toEqual([
      ["text:修一下登录页"], ["text:正在查看登录页。", "tool:call_read_1", "text:登录页没有问题。"],
    ]);
  });
});

describe("session view: a new epoch half-way through a turn", () => {
  it("view-reset: the reset asks a recovery, the new epoch's snapshot takes over, the old epoch's late delta changes nothing", () => {
    const events = expandedEvents(
      expandEngineScript("view-reset", { sessionId: SESSION, workspace: "/w", prompt: { text: "修一下登录页" }, answer: SCRIPT_ANSWERS }),
    );
    const fetchLastPage = vi.fn(hang);
    const made = viewStore({ fetchLastPage });
    const reset = events.findIndex((event) => event.data.kind === "reset");
    for (const event of events.slice(0, reset + 1)) made.store.applyEvent(event);
    made.runFrames();
    expect(made.store.syncing()).toBe(true);
    expect(fetchLastPage).toHaveBeenCalledTimes(1);
    expect(partText(made, "msg_asst_1")).toBe("先读一下");

    for (const event of events.slice(reset + 1)) made.store.applyEvent(event);
    made.runFrames();
    expect(made.store.syncing()).toBe(false);
    expect(made.store.internals.state.view.retired).toEqual(new Set([`${events[0]!.boot}/ep_1`]));
    expect(partText(made, "msg_asst_1")).toBe("先读一下代码，再改校验。");
    expect(made.store.busy()).toBe(false);
    expect(ids(made)).toEqual(["msg_user_1", "msg_asst_1"]);
  });
});

describe("session view: connection, recovery and confirmation", () => {
  it("a lost connection puts the view out of sync; the reopened one asks a forced gap sync", () => {
    const syncGap = vi.fn(() => Promise.resolve(true));
    const { store } = viewStore({}, { writers: { sync: { syncGap } } });
    store.setSseState("reconnecting");
    expect(store.syncing()).toBe(false);
    store.applyEvent(snapshot(1));
    store.setSseState("reconnecting");
    expect(store.syncing()).toBe(true);
    store.setSseState("open");
    expect(syncGap).toHaveBeenCalledWith(true, "reconnect");
  });

  it("recovers a view that lost track from the last history page, and confirms the frame after it", async () => {
    let answer!: (page: unknown) => void;
    const fetchLastPage = vi.fn(() => new Promise((resolve) => (answer = resolve)));
    const { store } = viewStore({ fetchLastPage });
    store.applyEvent(snapshot(1, { items: [item(assistant("a1", [text("p1", "x")]))] }));
    const confirmed = store.applyEventConfirmed(change(3, 2, { items: [item(assistant("a2"), 1, 1)] }));
    expect(fetchLastPage).toHaveBeenCalledTimes(1);
    answer({ messages: [], nextCursor: "c_1", view: { version: 1, boot: "b1", epoch: "ep_1", revision: 2, kind: "snapshot", items: [item(assistant("a1", [text("p1", "xy")]))], queue: [], receipts: {}, busy: false, terminal: null } });
    await confirmed;
    expect(store.syncing()).toBe(false);
    expect(store.getMessage("a2")).toBeDefined();
    expect(partText({ store } as TestStore)).toBe("xy");
    expect(store.nextCursor()).toBe("c_1");
  });

  it("a failed recovery fails the confirmation, sets the gap flag and retries after 20 s with a full reconcile and a gap sync", async () => {
    const clock = createManualClock();
    const reconcile = vi.fn(() => Promise.resolve(true));
    const syncGap = vi.fn(() => Promise.resolve(true));
    const { store } = viewStore(
      { fetchLastPage: () => Promise.reject(new Error("down")), setTimer: clock.setTimer, clearTimer: clock.clearTimer },
      { writers: { sync: { reconcile, syncGap } } },
    );
    store.applyEvent(snapshot(1));
    await expect(store.applyEventConfirmed(change(3, 2))).rejects.toThrow(VIEW_NOT_APPLIED);
    expect(store.internals.state.gapPending).toBe(true);
    await clock.advance(19_999);
    expect(syncGap).not.toHaveBeenCalled();
    await clock.advance(1);
    await flushIo();
    expect(reconcile).toHaveBeenCalledWith("full");
    expect(syncGap).toHaveBeenCalledWith(true, "gap-retry");
  });
});
