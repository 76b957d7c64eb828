// The dependency store against the fake engine over HTTP, its timers on a manual clock: the
// readiness rule, the 2 s / 60 s polling, the three seconds of "ready", failed reads and retries.
import { describe, expect, it, vi } from "vitest";
import { agentApi } from "../../../../src/foundation/engine";
import { createDependencyStore } from "../../../../src/conversation/deps/dependencyStore";
import { deriveMemoryReadiness } from "../../../../src/conversation/deps/readiness";
import { stripVisible } from "../../../../src/conversation/deps/stripVisibility";
import type { Dependency } from "../../../../src/conversation/deps/types";
import { createManualClock } from "../../../support/manualClock";
import { useFakeEngineRuntime } from "../../support/fakeEngineRuntime";

const runtime = useFakeEngineRuntime();

const item = (id: string, state: Dependency["state"], percent = 0, extra: Partial<Dependency> = {}): Dependency => ({ id, state, percent, ...extra });
const report = (...items: Dependency[]) => ({ items, coreDiagnostic: null, defenderReceipts: [] });
const reads = async () => (await runtime.fakes.requests("engine")).filter((r) => r.method === "GET" && r.path === "/agent/deps").length;

function storeOnClock() {
  const clock = createManualClock();
  let reload: () => void = () => {};
  const store = createDependencyStore({
    fetchReport: () => agentApi.deps!(),
    retry: (id) => agentApi.retryDep!(id, {}),
    onDepsChanged: (run) => (reload = run),
    ...clock,
  });
  return { store, clock, reload: () => reload() };
}

describe("memory readiness", () => {
  it.each([
    ["no memory component", [item("git", "ready")], null],
    ["embedding downloading alone", [item("memory-embedding", "downloading", 42)], { state: "downloading", percent: 42 }],
    ["runtime present makes the percent unknown", [item("memory-embedding", "downloading", 42), item("memory-runtime", "ready")], { state: "downloading", percent: -1 }],
    ["failure wins over download", [item("memory-embedding", "downloading", 42), item("memory-runtime", "failed")], { state: "failed", failedIds: ["memory-runtime"] }],
    ["embedding missing is pending", [item("memory-runtime", "ready")], { state: "pending", percent: -1 }],
    ["both ready", [item("memory-embedding", "ready", 3), item("memory-runtime", "ready")], { state: "ready", percent: 100 }],
  ])("%s", (_name, items, expected) => {
    const readiness = deriveMemoryReadiness(items);
    if (expected === null) expect(readiness).toBeNull();
    else expect(readiness).toMatchObject(expected);
  });
});

describe("dependency store", () => {
  it("reads every 2 s while downloading, every 60 s afterwards, and shows ready for 3 s", async () => {
    await runtime.fakes.control("engine", "deps", {
      reports: [report(item("memory-embedding", "downloading", 10)), report(item("memory-embedding", "downloading", 60)), report(item("memory-embedding", "ready", 100))],
    });
    const { store, clock } = storeOnClock();
    store.startDependencyStore();
    store.startDependencyStore(); // later calls do nothing
    await vi.waitFor(() => expect(store.memoryReadiness()).toMatchObject({ state: "downloading", percent: 10 }));
    expect(await reads()).toBe(1);

    await clock.advance(1_999);
    expect(await reads()).toBe(1);
    await clock.advance(1);
    await vi.waitFor(() => expect(store.memoryReadiness()?.percent).toBe(60));
    await clock.advance(2_000);
    await vi.waitFor(() => expect(store.memoryReadiness()?.state).toBe("ready"));
    const readyAt = clock.now();
    expect(store.readySince()).toBe(readyAt);
    expect(stripVisible(store.memoryReadiness(), store.readySince(), readyAt + 2_999)).toBe(true);
    expect(stripVisible(store.memoryReadiness(), store.readySince(), readyAt + 3_000)).toBe(false);

    await clock.advance(59_999);
    expect(await reads()).toBe(3);
    await clock.advance(1);
    await vi.waitFor(async () => expect(await reads()).toBe(4));
    // Ready on the first read was never "prepared": no ready strip then.
    expect(stripVisible(deriveMemoryReadiness([item("memory-embedding", "ready")]), 0, clock.now())).toBe(false);
  });

  it("keeps the items when a read fails, marks the report unavailable and keeps polling; a deps event reloads", async () => {
    await runtime.fakes.control("engine", "deps", { reports: [report(item("memory-embedding", "failed", 0, { failure: { id: "f1" } }))] });
    const { store, clock, reload } = storeOnClock();
    store.startDependencyStore();
    await vi.waitFor(() => expect(store.items()).toHaveLength(1));
    await runtime.fakes.control("engine", "script", { method: "GET", path: "/agent/deps", status: 500, body: { error: { code: "boom", message: "坏了" } }, times: 1 });
    reload();
    await vi.waitFor(() => expect(store.unavailable()).toBe(true));
    expect(store.memoryReadiness()?.state).toBe("failed");
    await clock.advance(60_000);
    await vi.waitFor(() => expect(store.unavailable()).toBe(false));
    expect(await reads()).toBe(3);
  });

  it("retries each failed memory component, takes the answers and reloads", async () => {
    await runtime.fakes.control("engine", "deps", {
      reports: [report(item("memory-embedding", "failed"), item("memory-runtime", "failed")), report(item("memory-embedding", "downloading", 5), item("memory-runtime", "downloading"))],
    });
    const { store } = storeOnClock();
    store.startDependencyStore();
    await vi.waitFor(() => expect(store.memoryReadiness()?.failedIds).toEqual(["memory-embedding", "memory-runtime"]));
    expect(await store.retryFailedMemoryDependencies()).toBe(true);
    const retries = (await runtime.fakes.requests("engine")).filter((r) => r.method === "POST").map((r) => r.path);
    expect(retries.sort()).toEqual(["/agent/deps/memory-embedding/retry", "/agent/deps/memory-runtime/retry"]);
    expect(store.memoryReadiness()?.state).toBe("downloading");
    expect(await reads()).toBe(2);
    // Nothing failed: nothing to retry, which is no success.
    expect(await store.retryFailedMemoryDependencies()).toBe(false);
  });
});
