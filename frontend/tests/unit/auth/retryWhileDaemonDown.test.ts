import { describe, expect, it, vi } from "vitest";
import { retryWhileDaemonDown } from "../../../src/foundation/auth/retryWhileDaemonDown";
import { AuthRequestError } from "../../../src/foundation/cloud/errors";

const daemonDown = () => new AuthRequestError(0, "refused", "network_error", undefined, "daemon", "refused");

/** A clock the sleeps move forward, so 90 s of retries run at once. */
function virtualTime() {
  let now = 0;
  const waits: number[] = [];
  return {
    waits,
    timings: {
      now: () => now,
      sleep: async (ms: number) => {
        waits.push(ms);
        now += ms;
      },
    },
  };
}

describe("retryWhileDaemonDown", () => {
  it("retries an unreachable daemon every 1.5 s until it answers", async () => {
    const time = virtualTime();
    const operation = vi.fn().mockRejectedValueOnce(daemonDown()).mockRejectedValueOnce(daemonDown()).mockResolvedValue("up");
    await expect(retryWhileDaemonDown(operation, () => true, time.timings)).resolves.toBe("up");
    expect(time.waits).toEqual([1_500, 1_500]);
  });

  it("gives up with the last failure once 90 s have passed", async () => {
    const time = virtualTime();
    const failure = daemonDown();
    const operation = vi.fn().mockRejectedValue(failure);
    await expect(retryWhileDaemonDown(operation, () => true, time.timings)).rejects.toBe(failure);
    expect(operation).toHaveBeenCalledTimes(60);
    expect(time.timings.now()).toBe(90_000);
  });

  it.each([
    ["a cloud network failure", new AuthRequestError(0, "x", "network_error", undefined, "cloud")],
    ["a daemon error answer", new AuthRequestError(500, "x", "network_error", undefined, "daemon")],
    ["a plain error", new Error("x")],
  ])("does not retry %s", async (_name, failure) => {
    const time = virtualTime();
    const operation = vi.fn().mockRejectedValue(failure);
    await expect(retryWhileDaemonDown(operation, () => true, time.timings)).rejects.toBe(failure);
    expect(operation).toHaveBeenCalledTimes(1);
  });

  it("stops with 'Authentication owner disposed' when its owner went away", async () => {
    const time = virtualTime();
    let valid = true;
    const operation = vi.fn().mockImplementation(async () => {
      valid = false;
      throw daemonDown();
    });
    await expect(retryWhileDaemonDown(operation, () => valid, time.timings)).rejects.toThrow("Authentication owner disposed");
    expect(operation).toHaveBeenCalledTimes(1);
    // An answer that arrives after the owner went away is not handed on either.
    await expect(retryWhileDaemonDown(async () => ((valid = false), "late"), () => valid)).rejects.toThrow(
      "Authentication owner disposed",
    );
  });
});
