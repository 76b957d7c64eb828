import { describe, expect, it } from "vitest";
import { createFriendChangeFeed, type FeedOwner } from "../../../src/friends/changes/changeFeed";
import { createManualClock, type ManualClock } from "../../support/manualClock";

const REV_A = "0f0e0d0c-0b0a-4000-8000-000000000001";
const REV_B = "0f0e0d0c-0b0a-4000-8000-000000000002";

type Step = { revision: string; after?: number } | { error: string; after?: number };

/** A feed whose polls answer the scripted steps in turn, each after its latency on the manual clock. */
function feedWith(steps: Step[], clock: ManualClock = createManualClock()) {
  let revision = 1;
  const ownerListeners = new Set<() => void>();
  const owner: FeedOwner & { change(): void } = {
    signedIn: () => true,
    revision: () => revision,
    onChange: (listener) => (ownerListeners.add(listener), () => ownerListeners.delete(listener)),
    change() {
      revision += 1;
      for (const listener of ownerListeners) listener();
    },
  };
  const asked: Array<string | null> = [];
  const pollTimes: number[] = [];
  const signals: AbortSignal[] = [];
  const feed = createFriendChangeFeed({
    owner,
    timers: clock,
    poll: (last, signal) => {
      signals.push(signal);
      asked.push(last);
      pollTimes.push(clock.now());
      const step = steps.shift() ?? { revision: REV_A, after: 1e9 };
      return new Promise((resolve, reject) => {
        clock.setTimer(() => ("error" in step ? reject(new Error(step.error)) : resolve({ revision: step.revision })), step.after ?? 0);
      });
    },
  });
  return { feed, clock, owner, asked, pollTimes, signals };
}

describe("friends change feed", () => {
  it("backs off 1, 2, 4, 8, 16, 30, 30 s after failures in a row", async () => {
    const { feed, clock } = feedWith(Array.from({ length: 8 }, () => ({ error: "down" })));
    feed.subscribe(() => undefined);
    const delays: number[] = [];
    for (let failure = 0; failure < 7; failure += 1) {
      await clock.advance(0);
      delays.push(clock.pendingDelays()[0]!);
      await clock.advance(delays.at(-1)!);
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
  });

  it.each([
    { latency: 30, next: 70 },
    { latency: 2000, next: 0 },
  ])("an answer after $latency ms schedules the next poll $next ms later", async ({ latency, next }) => {
    const { feed, clock, asked, pollTimes } = feedWith([{ revision: REV_A, after: latency }]);
    feed.subscribe(() => undefined);
    await clock.advance(latency + next);
    expect(asked).toEqual([null, REV_A]);
    expect(pollTimes[1]! - pollTimes[0]!).toBe(latency + next);
  });

  it("notifies on a new revision and after failures even when the revision is the stored one", async () => {
    const { feed, clock } = feedWith([{ revision: REV_A }, { revision: REV_A }, { error: "x" }, { error: "x" }, { error: "x" }, { revision: REV_A }, { revision: REV_B }]);
    let calls = 0;
    feed.subscribe(() => (calls += 1));
    await clock.advance(0);
    expect(calls).toBe(1); // the first answer always notifies
    await clock.advance(100);
    expect(calls).toBe(1); // the same revision again: nothing moved
    await clock.advance(100 + 1000 + 2000 + 4000);
    expect(calls).toBe(2); // the success after three failures
    await clock.advance(100);
    expect(calls).toBe(3);
  });

  it("counts an upper-case revision as a failure, and error callbacks hear only a run's first failure", async () => {
    const upper = REV_A.toUpperCase().replace("0F0E", "ABCD");
    const { feed, clock } = feedWith([{ revision: upper }, { error: "x" }, { revision: REV_A }, { error: "y" }]);
    const heard: string[] = [];
    let calls = 0;
    feed.subscribe(() => (calls += 1), (error) => heard.push((error as { code?: string; message: string }).code ?? (error as Error).message));
    feed.subscribe(() => undefined, () => {
      throw new Error("a broken callback");
    });
    await clock.advance(0);
    await clock.advance(1000);
    expect(heard).toEqual(["invalid_change_revision"]);
    expect(calls).toBe(0);
    await clock.advance(2000);
    expect(calls).toBe(1);
    await clock.advance(100);
    expect(heard).toEqual(["invalid_change_revision", "y"]);
  });

  it("stops with its last listener and starts over, from no revision, on an owner change", async () => {
    const REV_C = REV_B.replace(/2$/, "3");
    const { feed, clock, owner, asked, signals } = feedWith([{ revision: REV_A }, { revision: REV_C, after: 500 }, { revision: REV_B }, { revision: REV_B, after: 1e6 }]);
    let calls = 0;
    const stop = feed.subscribe(() => (calls += 1));
    await clock.advance(100);
    expect(asked).toEqual([null, REV_A]);
    owner.change(); // the poll held for the old owner is dropped; the new run asks from scratch
    await clock.advance(0);
    expect(asked).toEqual([null, REV_A, null]);
    expect(calls).toBe(2);
    await clock.advance(500); // the old owner's late answer reaches nobody
    expect(calls).toBe(2);
    expect(asked).toEqual([null, REV_A, null, REV_B]);
    stop();
    expect(signals.at(-1)!.aborted).toBe(true);
    await clock.advance(60_000);
    expect(asked).toHaveLength(4);
  });
});
