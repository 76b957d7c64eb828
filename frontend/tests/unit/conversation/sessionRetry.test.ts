// @vitest-environment jsdom
// Automatic retry on a manual clock: the retry controller over a real store whose prompts go to
// a stub that records them; each failure is the engine's error event for a new attempt.
import { afterEach, describe, expect, it } from "vitest";
import { createProviderCaches, ROTATION_SEEN_KEY } from "../../../src/conversation/session";
import { createRetryController, type RetryController } from "../../../src/conversation/session/retry/retryController";
import { createManualClock, flushIo, type ManualClock } from "../../support/manualClock";
import { ev, makeStore, user, type TestStore } from "./sessionStoreSupport";

const IDLE_EPISODE = { epoch: 1, ownerEpoch: 1, count: 0, phase: "idle" };

interface Bed {
  made: TestStore;
  clock: ManualClock;
  controller: RetryController;
  prompts: Record<string, unknown>[];
  rotations: string[];
  fail(kind: string, extra?: Record<string, unknown>): Promise<void>;
  retries(): number;
}

const beds: Bed[] = [];
afterEach(() => {
  for (const bed of beds.splice(0)) {
    bed.controller.dispose();
    bed.made.store.dispose();
  }
});

async function bed(rotationAnswer: unknown = { rotated: false, reason: "exhausted" }): Promise<Bed> {
  const clock = createManualClock();
  const prompts: Record<string, unknown>[] = [];
  const rotations: string[] = [];
  const made = makeStore({
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    promptFn: async (_id, body) => (prompts.push(body), { messageId: prompts.length === 1 ? "u1" : `retry_${prompts.length}`, status: "started", stopEpisode: IDLE_EPISODE }),
    abortFn: async () => ({}),
  });
  const controller = createRetryController(made.store, {
    setTimeout: clock.setTimer,
    clearTimeout: clock.clearTimer,
    rotateCredential: async (providerId) => (rotations.push(providerId), rotationAnswer),
    toast: () => {},
  });
  made.store.applyEvent(ev("queue.snapshot", { stopEpisode: IDLE_EPISODE }));
  await made.store.sendPrompt("修一下登录页");
  let attempt = 0;
  const made_: Bed = {
    made,
    clock,
    controller,
    prompts,
    rotations,
    async fail(kind, extra = {}) {
      attempt += 1;
      made.store.applyEvent(ev("session.error", { code: kind, message: "模型服务暂时不可用", retryable: true, tovuErrorType: kind, providerId: "zuvi", messageId: `a${attempt}`, ...extra }, { ts: 1000 + attempt }));
      await flushIo();
    },
    retries: () => prompts.filter((body) => body.text === "/retry").length,
  };
  beds.push(made_);
  return made_;
}

/** The countdown of the newest error marker. */
const countdown = (b: Bed) => b.controller.countdown(String(b.made.store.internals.state.markers.values().next().value?.attemptKey));

describe("automatic retry", () => {
  it("waits 5, 15 and 60 s for provider_unavailable, and 60 s from then on", async () => {
    const b = await bed();
    for (const [failure, delay] of [[1, 5_000], [2, 15_000], [3, 60_000], [4, 60_000]] as const) {
      await b.fail("provider_unavailable");
      expect(b.clock.pendingDelays()).toEqual([delay]);
      expect(countdown(b)).toMatchObject({ seconds: delay / 1000, attempt: failure });
      await b.clock.advance(delay - 1);
      expect(b.retries()).toBe(failure - 1);
      await b.clock.advance(1);
      expect(b.retries()).toBe(failure);
    }
    expect(b.prompts.at(-1)).toMatchObject({ text: "/retry", attachments: [], automaticRetry: { ownerEpoch: 1 } });
  });

  it("stops retrying stream_interrupted after the third failure and shows it stopped", async () => {
    const b = await bed();
    for (const delay of [5_000, 15_000, 60_000]) {
      await b.fail("stream_interrupted");
      await b.clock.advance(delay);
    }
    await b.fail("stream_interrupted");
    expect(b.clock.pendingDelays()).toEqual([]);
    expect(b.retries()).toBe(3);
    const marker = [...b.made.store.internals.state.markers.values()][0]!;
    expect(b.controller.stopped(String(marker.attemptKey))).toBe(true);
  });

  it("waits on the first rate limit and rotates the credential on the second, retrying at once", async () => {
    const b = await bed({ rotated: true, serving: { label: "备用账号" } });
    await b.fail("rate_limited");
    expect(b.clock.pendingDelays()).toEqual([5_000]);
    await b.clock.advance(5_000);
    expect([b.rotations, b.retries()]).toEqual([[], 1]);
    await b.fail("rate_limited");
    await flushIo();
    expect(b.rotations).toEqual(["zuvi"]);
    expect(b.retries()).toBe(2);
    expect(b.clock.pendingDelays()).toEqual([]);
    expect(b.controller.rotation()).toMatchObject({ providerId: "zuvi", rotations: 1, servingLabel: "备用账号" });
  });

  it("falls back to the pause when the rotation finds nothing to switch to", async () => {
    const b = await bed({ rotated: false });
    await b.fail("rate_limited");
    await b.clock.advance(5_000);
    await b.fail("rate_limited");
    await flushIo();
    expect(b.rotations).toEqual(["zuvi"]);
    expect(b.clock.pendingDelays()).toEqual([15_000]);
  });

  it("never retries what the user superseded, what is not retryable, or what a stop interrupted", async () => {
    const superseded = await bed();
    await superseded.fail("provider_unavailable");
    superseded.made.store.applyEvent(ev("message.start", user("u2", "算了，换个做法")));
    expect(superseded.clock.pendingDelays()).toEqual([]);
    expect(countdown(superseded)).toBeNull();

    const refused = await bed();
    await refused.fail("provider_unavailable", { retryable: false });
    expect(refused.clock.pendingDelays()).toEqual([]);

    const stopped = await bed();
    await stopped.fail("provider_unavailable");
    expect(stopped.clock.pendingDelays()).toEqual([5_000]);
    await stopped.made.store.abort();
    await stopped.clock.advance(60_000);
    expect(stopped.retries()).toBe(0);
    expect(stopped.controller.stopped(String([...stopped.made.store.internals.state.markers.values()][0]!.attemptKey))).toBe(true);
  });

  it("retries by hand after a stop, in a fresh book", async () => {
    const b = await bed();
    await b.fail("provider_unavailable");
    await b.made.store.abort();
    const marker = [...b.made.store.internals.state.markers.values()][0]!;
    await b.controller.retry(marker.id);
    expect(b.retries()).toBe(1);
    expect(b.prompts.at(-1)).not.toHaveProperty("automaticRetry");
    expect(b.controller.stopped(String(marker.attemptKey))).toBe(false);
  });
});

describe("provider caches", () => {
  it("keeps a probe 60 s, counts rotation records newer than the last look, and keeps only numbers as seen times", async () => {
    const clock = { now: 1_000_000 };
    const calls: string[] = [];
    const caches = createProviderCaches({
      now: () => clock.now,
      getAccounts: async (id, probe) => (calls.push(`${id}:${probe ? "probe" : "plain"}`), { accounts: [{ id: probe ? "probed" : "listed" }] }),
      getKeyPool: async () => Promise.reject(new Error("offline")),
      getRotationHistory: async () => ({ records: [{ ts: 10 }, { ts: 30 }] }),
    });
    await caches.loadAccounts("zuvi");
    await caches.loadAccounts("zuvi");
    expect(calls).toEqual(["zuvi:plain", "zuvi:probe", "zuvi:plain"]);
    expect(caches.accounts("zuvi")).toMatchObject({ accounts: [{ id: "probed" }], probed: true });
    clock.now += 60_000;
    await caches.loadAccounts("zuvi");
    expect(calls.slice(3)).toEqual(["zuvi:plain", "zuvi:probe"]);
    await caches.refresh("zuvi");
    expect(caches.keyPoolFailed("zuvi")).toBe(true);

    localStorage.setItem(ROTATION_SEEN_KEY, JSON.stringify({ zuvi: 20, other: "x" }));
    await caches.loadRotationHistory("zuvi");
    expect(caches.unseenRotations("zuvi")).toBe(1);
    caches.markRotationHistorySeen("zuvi");
    expect(caches.unseenRotations("zuvi")).toBe(0);
    expect(JSON.parse(localStorage.getItem(ROTATION_SEEN_KEY)!)).toEqual({ zuvi: 30 });
    expect(caches.unseenRotations("never-looked")).toBe(0);
  });
});
