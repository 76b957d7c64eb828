import { describe, expect, it, vi } from "vitest";
import { rateLimitWaitMs, waitForSignIn, type AuthStatusAnswer, type SignInWaitDeps } from "../../../src/foundation/auth/signInWait";
import { AuthRequestError } from "../../../src/foundation/cloud/errors";
import { flushIo } from "../../support/manualClock";

const turn = () => new Promise((resolve) => setImmediate(resolve));

/** Virtual timers: `drive` lets I/O settle, then jumps to the next timer, until the promise settles. */
function virtualTimers() {
  let now = 0;
  let nextId = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  return {
    now: () => now,
    setTimer: (run: () => void, ms: number) => (timers.set(++nextId, { at: now + ms, run }), nextId),
    clearTimer: (handle: unknown) => void timers.delete(handle as number),
    async drive(promise: Promise<unknown>): Promise<void> {
      let settled = false;
      promise.then(() => (settled = true), () => (settled = true));
      for (;;) {
        for (let i = 0; i < 4; i += 1) await turn();
        if (settled) return;
        const [id, next] = [...timers].sort((a, b) => a[1].at - b[1].at)[0] ?? [];
        if (!next) throw new Error("waiting with no timer");
        timers.delete(id!);
        now = next.at;
        next.run();
      }
    },
  };
}

const tooMany = (retryAfter?: number) => new AuthRequestError(429, "slow down", "rate_limited", retryAfter, "daemon");

/** A status endpoint that plays the given answers in order (the last one repeats). */
function statusScript(answers: Array<AuthStatusAnswer | Error>) {
  const calls: Array<{ state?: string; at: number }> = [];
  const clock = virtualTimers();
  const getAuthStatus = vi.fn(async (state?: string) => {
    calls.push({ state, at: clock.now() });
    const next = answers.length > 1 ? answers.shift()! : answers[0]!;
    if (next instanceof Error) throw next;
    return next;
  });
  const complete = vi.fn(async (_token: string | undefined) => {});
  const deps: SignInWaitDeps = {
    getAuthStatus,
    complete,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
  };
  return { clock, calls, deps, complete };
}

describe("waiting for a browser sign-in", () => {
  it.each([
    [undefined, 2_000, 5_000],
    [1, 2_000, 2_000],
    [1, 8_000, 8_000],
    [30, 15_000, 30_000],
  ])("Retry-After %s with back-off %s waits %s ms", (retryAfter, backoff, wait) => {
    expect(rateLimitWaitMs(retryAfter, backoff)).toBe(wait);
  });

  it("polls every 1.5 s and adopts the session token the daemon reports for the state", async () => {
    const { clock, calls, deps, complete } = statusScript([
      { logged_in: false },
      { logged_in: false },
      { logged_in: true, session_token: "sess-1" },
    ]);
    const done = waitForSignIn(deps, { state: "st-1" });
    await clock.drive(done);
    await done;
    expect(calls.map((call) => call.at)).toEqual([0, 1_500, 3_000]);
    expect(calls.every((call) => call.state === "st-1")).toBe(true);
    expect(complete).toHaveBeenCalledWith("sess-1");
  });

  it("backs off on 429s (Retry-After or doubling back-off up to 15 s) and flags a busy server from the second", async () => {
    const { clock, calls, deps } = statusScript([
      tooMany(1), tooMany(), tooMany(1), tooMany(1), tooMany(1), tooMany(1), { logged_in: false }, { logged_in: true },
    ]);
    const busy: Array<[boolean, number]> = [];
    const done = waitForSignIn(deps, { state: "st", onServerBusy: (value) => busy.push([value, calls.length]) });
    await clock.drive(done);
    await done;
    const gaps = calls.slice(1).map((call, i) => call.at - calls[i]!.at);
    // 2 s (back-off beats 1 s), 5 s (no Retry-After beats 4 s), 8 s, 15 s, 15 s, 15 s, then 1.5 s.
    expect(gaps).toEqual([2_000, 5_000, 8_000, 15_000, 15_000, 15_000, 1_500]);
    // Busy from the second 429 in a row until the first answer; never busy once the wait ends.
    expect(busy.find(([value]) => value)).toEqual([true, 2]);
    expect(busy.filter(([value]) => !value)[0]).toEqual([false, 7]);
    expect(busy.at(-1)?.[0]).toBe(false);
  });

  it("fails with the daemon's error, or after 20 minutes", async () => {
    const failing = statusScript([{ logged_in: false, error: "登录被拒绝" }]);
    await expect(waitForSignIn(failing.deps, { state: "st" })).rejects.toThrow("登录被拒绝");

    const slow = statusScript([{ logged_in: false }]);
    const done = waitForSignIn(slow.deps, { state: "st" });
    const outcome = done.catch((error: Error) => error.message);
    await slow.clock.drive(done);
    expect(await outcome).toBe("登录超时，请重新尝试");
    expect(slow.calls.length).toBe(800);
  });

  it("wakes early on a shell callback for its state and ignores one for another state", async () => {
    const { clock, calls, deps } = statusScript([{ logged_in: false }, { logged_in: false }, { logged_in: true }]);
    let deliver: (payload: { state?: string | null }) => void = () => {};
    const stop = vi.fn();
    deps.listenCallback = async (handler) => ((deliver = handler), stop);
    const done = waitForSignIn(deps, { state: "mine" });
    await flushIo();
    deliver({ state: "other" });
    await flushIo();
    expect(calls.length).toBe(1);
    deliver({ state: "mine" });
    await flushIo();
    expect(calls.length).toBe(2);
    deliver({ state: null });
    await done;
    expect(clock.now()).toBe(0);
    expect(stop).toHaveBeenCalled();
  });

  it("ends with a closed popup unless the daemon already reports the sign-in for the state", async () => {
    const closed = statusScript([{ logged_in: false }]);
    await expect(waitForSignIn(closed.deps, { state: "st", popup: { closed: true } })).rejects.toThrow(
      "登录窗口已关闭，请重新登录",
    );
    const finished = statusScript([{ logged_in: true, session_token: "sess-2" }]);
    await waitForSignIn(finished.deps, { state: "st", popup: { closed: true } });
    expect(finished.complete).toHaveBeenCalledWith("sess-2");
    const unreachable = statusScript([new Error("down")]);
    await expect(waitForSignIn(unreachable.deps, { state: "st", popup: { closed: true } })).rejects.toThrow(
      "登录窗口已关闭，请重新登录",
    );
  });
});
