// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { estimateTokens, measuredRate, MODEL_SPEED_KEY } from "../../../src/conversation/session";
import { resetSettingsStoreForTests, SETTINGS_LOCAL_CACHE_KEY } from "../../../src/foundation/settings/store";
import { assistant, ev, feed, makeStore, SESSION, text, user } from "./sessionStoreSupport";

beforeEach(() => {
  localStorage.clear();
  resetSettingsStoreForTests();
});
afterEach(() => vi.restoreAllMocks());

describe("session store reads", () => {
  it.each([
    ["你好ab", 3],
    ["abcd", 1],
    ["abcde", 2],
    ["（全角）", 4],
    ["", 0],
  ])("estimates %j as %i tokens", (value, tokens) => expect(estimateTokens(value)).toBe(tokens));

  it.each([
    [20, 499, null],
    [19, 60_000, null],
    [20, 500, 2400],
    [600, 60_000, 600],
  ])("rates %i tokens over %i ms as %s per minute", (tokens, ms, rate) => expect(measuredRate(tokens, ms)).toBe(rate));

  it("gives no output speed before any output, then the live and the measured rate", () => {
    const bed = makeStore();
    expect(bed.store.outputSpeed()).toBeNull();
    bed.store.internals.state.meta = { model: { providerId: "p", modelId: "m" } };
    feed(bed.store, [
      ev("session.status", { status: "busy", turnStartedAt: 1000 }, { ts: 1000 }),
      ev("message.start", assistant("a1")),
      ev("message.delta", { messageId: "a1", partId: "t", partType: "text", delta: "字".repeat(40) }),
    ]);
    bed.clock.now += 30_000;
    expect(bed.store.currentActivity()).toEqual({ kind: "generating" });
    expect(bed.store.outputSpeed()).toEqual({ tokPerMin: 80, main: 80, live: true, withSubagents: false });
    feed(bed.store, [ev("message.end", assistant("a1", [text("t", "字".repeat(40))], { usage: { outputTokens: 60 } }))]);
    expect(bed.store.outputSpeed()).toEqual({ tokPerMin: 120, main: 120, live: false, withSubagents: false });
    expect(bed.store.currentTurnUsage()).toEqual({ outputTokens: 60 });
    expect(JSON.parse(localStorage.getItem(MODEL_SPEED_KEY)!)["p/m"]).toMatchObject({ ema: 120, samples: 1 });
  });

  it("reports the current activity in its order of precedence", () => {
    const bed = makeStore();
    const { store } = bed;
    feed(store, [ev("session.status", { status: "busy", turnStartedAt: 1000 }, { ts: 1000 }), ev("message.start", assistant("a1", [{ id: "th", kind: "thinking", text: "…" }]))]);
    expect(store.currentActivity()).toEqual({ kind: "thinking", messageId: "a1", partId: "th" });
    feed(store, [ev("tool.start", { toolCallId: "old", tool: "bash", startedAt: 10 }), ev("tool.start", { toolCallId: "c1", tool: "grep", startedAt: 1200 })]);
    expect(store.currentActivity()).toMatchObject({ kind: "tool", toolCallId: "c1", title: "grep" });
    feed(store, [ev("compaction.start")]);
    expect(store.currentActivity()).toEqual({ kind: "compacting" });
    feed(store, [ev("retry.start", { attempt: 2, delayMs: 500 })]);
    expect(store.currentActivity()).toEqual({ kind: "retry", attempt: 2, delayMs: 500 });
  });

  it("sorts pending users into queue zones", () => {
    const { store } = makeStore();
    feed(store, [
      ev("message.start", user("u1", "one", { queued: true, createdAt: 5 })),
      ev("message.start", user("u2", "two", { queued: true, steering: true, createdAt: 6 })),
    ]);
    const state = store.internals.state;
    state.messages.set("local_1_1", { id: "local_1_1", role: "user", createdAt: 3, parts: [], pending: true });
    state.timeline.push({ type: "message", id: "local_1_1" });
    expect(store.pendingUsersList().map((m) => m.id)).toEqual(["u1", "u2", "local_1_1"]);
    expect(store.pendingZoneUsers().map((m) => m.id)).toEqual(["local_1_1"]);
    expect(store.heldZoneUsers().map((m) => m.id)).toEqual(["u1", "u2"]);
    expect([store.queuedKindOf("u1"), store.queuedKindOf("u2"), store.queuedKindOf("local_1_1")]).toEqual(["engine", "engine", null]);
    expect([store.hasInFlightUser(), store.pendingUserSince()]).toEqual([true, 3]);
    expect(store.stopControlVisible()).toBe(false);
    feed(store, [ev("queue.snapshot", { stopEpisode: { epoch: 1, count: 1, phase: "settling" } })]);
    expect(store.stopControlVisible()).toBe(true);
  });

  it.each([
    ["expanded", "expanded"],
    ["collapsed", "collapsed"],
    [undefined, "collapsed"],
  ])("defaults the verbosity with the setting %s to %s", (setting, verbosity) => {
    if (setting) localStorage.setItem(SETTINGS_LOCAL_CACHE_KEY, JSON.stringify({ display: { sessionVerbosity: setting } }));
    resetSettingsStoreForTests();
    expect(makeStore().store.verbosity()).toBe(verbosity);
  });

  it("keeps tool cards open and groups closed without stored state, and remembers toggles", () => {
    const { store } = makeStore();
    expect([store.toolCardOpen("t"), store.groupOverride("g")]).toEqual([true, false]);
    store.expandAll();
    store.toggleToolCard("t");
    store.toggleGroup("g");
    store.setVerbosity("expanded");
    expect(store.expandAllGroups()).toBe(false);
    const again = makeStore().store;
    expect([again.toolCardOpen("t"), again.groupOverride("g"), again.verbosity()]).toEqual([false, true, "expanded"]);
    expect(JSON.parse(localStorage.getItem(`zuvi:agent-toolcards:${SESSION}`)!)).toEqual({ t: false });
  });

  it("falls back to the defaults when local storage throws", () => {
    localStorage.setItem(`zuvi:agent-verbosity:${SESSION}`, JSON.stringify("expanded"));
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const { store } = makeStore();
    expect([store.verbosity(), store.toolCardOpen("t"), store.groupOverride("g")]).toEqual(["collapsed", true, false]);
    expect(() => store.toggleGroup("g")).not.toThrow();
  });

  it("restores the held queue of the session", () => {
    localStorage.setItem(`zuvi:agent-queue:${SESSION}`, JSON.stringify([{ id: "q_1_1", text: "later", attachments: [], createdAt: 4, clientRequestId: "c" }, { bad: true }]));
    const { store } = makeStore();
    expect(store.heldZoneUsers().map((m) => [m.id, m.heldQueue])).toEqual([["q_1_1", true]]);
    expect(store.queuedKindOf("q_1_1")).toBe("local");
  });
});
