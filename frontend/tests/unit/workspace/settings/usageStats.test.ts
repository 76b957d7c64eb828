// @vitest-environment jsdom
// Usage stats as the section loads them: the cache shown at once, the newest request's answer
// winning, and a failure that keeps what is cached.
import { beforeEach, describe, expect, it } from "vitest";
import { createUsageCache, createUsageLeases } from "../../../../src/workspace/settings/usage/usageCache";
import type { UsageRange } from "../../../../src/workspace/settings/usage/usageFigures";
import { createUsageStore } from "../../../../src/workspace/settings/usage/usageStore";

const stats = (tokens: number) => ({ byModel: [{ modelId: "m", provider: "vuzadi", input: 0, output: 0, tokens, messages: 1 }], byDayModel: [], totals: {} });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function storeWith(getUsageStats: (range: UsageRange) => Promise<unknown>) {
  const warnings: string[] = [];
  const store = createUsageStore({ getUsageStats, cache: createUsageCache(), leases: createUsageLeases(), warn: (text) => warnings.push(text) });
  const tokens = () => {
    const state = store.stats();
    return state.kind === "ready" ? state.stats.byModel[0]!.tokens : state.kind;
  };
  return { store, warnings, tokens };
}

beforeEach(() => localStorage.clear());

describe("usage stats", () => {
  it("shows only the newest request's answer, and caches every success", async () => {
    const week = deferred<unknown>();
    const month = deferred<unknown>();
    const { store, tokens } = storeWith((range) => (range === "week" ? week.promise : month.promise));
    const first = store.loadStats("week", false);
    const second = store.loadStats("month", false);
    month.resolve(stats(30));
    await second;
    week.resolve(stats(7));
    await first;
    expect(tokens()).toBe(30);
    expect(JSON.parse(localStorage.getItem("zuvi.usage.stats.week")!).byModel[0].tokens).toBe(7);
  });

  it("keeps the cached stats with a warning when a forced fetch fails, and shows the error without a cache", async () => {
    const failing = storeWith(() => Promise.reject(new Error("engine down")));
    await failing.store.loadStats("day", false);
    expect(failing.store.stats()).toEqual({ kind: "failed", message: "engine down" });
    // The failure released the lease: the next window fetches at once.
    expect(localStorage.getItem("zuvi.usage.clock.stats.day")).toBeNull();

    localStorage.setItem("zuvi.usage.stats.day", JSON.stringify(stats(5)));
    const cached = storeWith(() => Promise.reject(new Error("engine down")));
    await cached.store.loadStats("day", true);
    expect([cached.tokens(), cached.warnings]).toEqual([5, ["加载失败"]]);
  });
});
