import { describe, expect, it } from "vitest";
import { createBackoff, createSseReconnectBackoff, stablePingCanResetBackoff } from "../../../src/foundation/sse";

describe("reconnect backoff", () => {
  it.each([
    [0, 800, 1200],
    [1, 1600, 2400],
    [5, 24000, 36000],
    [40, 24000, 36000],
  ])("attempt %i stays within [%i, %i] and reaches both ends", (attempt, low, high) => {
    for (const [r, expected] of [
      [0, low],
      [0.5, (low + high) / 2],
      [0.9999999, high],
    ] as const) {
      const backoff = createSseReconnectBackoff(() => r);
      for (let i = 0; i < attempt; i += 1) backoff.nextDelay();
      expect(backoff.nextDelay()).toBe(expected);
    }
  });

  it("counts attempts and resets when healthy; never goes negative", () => {
    const backoff = createBackoff({ baseMs: 10, maxMs: 100, jitter: 5 }, () => 0);
    expect(backoff.nextDelay()).toBe(0);
    expect(backoff.attempt()).toBe(1);
    backoff.markHealthy();
    expect(backoff.attempt()).toBe(0);
  });

  it("lets a ping reset the backoff only after 10 s of connection", () => {
    expect(stablePingCanResetBackoff(null, 50_000)).toBe(false);
    expect(stablePingCanResetBackoff(1000, 10_999)).toBe(false);
    expect(stablePingCanResetBackoff(1000, 11_000)).toBe(true);
  });
});
