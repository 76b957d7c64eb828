import { describe, expect, it, vi } from "vitest";
import { createProviderSyncController, type ProviderSyncStatus } from "../../../src/foundation/auth/providerSync";
import { createManualClock, flushIo } from "../../support/manualClock";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function setup(initialToken: string | null = "token-a") {
  const clock = createManualClock();
  let token = initialToken;
  const listeners = new Set<(token: string | null) => void>();
  const loads: Array<{ signal: AbortSignal; answer: ReturnType<typeof deferred<unknown>> }> = [];
  const statuses: ProviderSyncStatus[] = [];
  const apply = vi.fn();
  const controller = createProviderSyncController({
    load: (signal) => {
      const answer = deferred<unknown>();
      loads.push({ signal, answer });
      return answer.promise;
    },
    apply,
    token: () => token,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    status: (value) => statuses.push(value),
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
  });
  const changeToken = (next: string | null) => {
    token = next;
    for (const listener of [...listeners]) listener(next);
  };
  return { clock, controller, loads, statuses, apply, changeToken, listeners };
}

describe("provider sync controller", () => {
  it("loads once when required, applies the value and clears the status", async () => {
    const { controller, loads, statuses, apply } = setup();
    controller.retry(); // not required yet: nothing runs
    expect(loads).toHaveLength(0);
    controller.require();
    controller.require(); // already running
    expect(loads).toHaveLength(1);
    loads[0]!.answer.resolve({ name: "vuzadi" });
    await flushIo();
    expect(apply).toHaveBeenCalledWith({ name: "vuzadi" });
    expect(statuses).toEqual(["loading", null]);
    controller.retry(); // no longer required
    expect(loads).toHaveLength(1);
  });

  it("shows retry after a failure or the 10 s limit, and retry runs again", async () => {
    const { clock, controller, loads, statuses, apply } = setup();
    controller.require();
    await clock.advance(10_000);
    expect(loads[0]!.signal.aborted).toBe(true);
    loads[0]!.answer.reject(new Error("aborted"));
    await flushIo();
    expect(statuses).toEqual(["loading", "retry"]);
    controller.retry();
    expect(loads).toHaveLength(2);
    loads[1]!.answer.resolve("p");
    await flushIo();
    expect(apply).toHaveBeenCalledWith("p");
  });

  it("a token change cancels the running load; a new token runs again, none stops requiring", async () => {
    const { controller, loads, statuses, apply, changeToken } = setup();
    controller.require();
    changeToken("token-b");
    expect(loads[0]!.signal.aborted).toBe(true);
    expect(loads).toHaveLength(2);
    loads[0]!.answer.resolve("stale"); // answer for the old token is dropped
    await flushIo();
    expect(apply).not.toHaveBeenCalled();
    changeToken(null);
    expect(loads[1]!.signal.aborted).toBe(true);
    expect(statuses.at(-1)).toBeNull();
    changeToken("token-c"); // no longer required
    expect(loads).toHaveLength(2);
  });

  it("waits for a token, and complete or dispose drop a running load", async () => {
    const { controller, loads, apply, changeToken, listeners, statuses } = setup(null);
    controller.require();
    expect(loads).toHaveLength(0);
    changeToken("token-a");
    expect(loads).toHaveLength(1);
    controller.complete();
    expect(loads[0]!.signal.aborted).toBe(true);
    expect(statuses.at(-1)).toBeNull();
    controller.require();
    controller.dispose();
    loads[1]!.answer.resolve("late");
    await flushIo();
    expect(apply).not.toHaveBeenCalled();
    expect(listeners.size).toBe(0);
  });
});
