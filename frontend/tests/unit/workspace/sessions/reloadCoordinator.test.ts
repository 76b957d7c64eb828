import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createReloadCoordinator, type ReloadDeps } from "../../../../src/workspace/sessions/reloadCoordinator";
import { SessionListStore, type SessionListState, type SessionSummary } from "../../../../src/workspace/sessions/sessionListStore";

interface Call {
  query?: string;
  signal: AbortSignal;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

function harness(options: { prefetch?: Promise<unknown> | null } = {}) {
  let store: SessionListState = SessionListStore.create([]);
  let query = "";
  const calls: Call[] = [];
  const pending: [string, string][] = [];
  const loaded = vi.fn();
  const deps: ReloadDeps = {
    store: () => store,
    setStore: (next) => (store = next),
    query: () => query,
    listSessions: (params, signal) =>
      new Promise((resolve, reject) => calls.push({ query: params.query, signal, resolve, reject })),
    takePrefetch: () => options.prefetch ?? null,
    decode: (answer) => answer as SessionSummary[],
    afterFullMerge: () => ["/a"],
    listPendingRequests: () => [Promise.resolve({ requests: [{ sessionId: "x", requestId: "r1" }, { sessionId: "" }] })],
    pendingRequests: { addPendingRequest: (sessionId, requestId) => pending.push([sessionId, requestId]) },
    setLoaded: loaded,
  };
  const coordinator = createReloadCoordinator(deps);
  return { coordinator, calls, pending, loaded, ids: () => SessionListStore.list(store).map((x) => x.id), setQuery: (q: string) => (query = q) };
}

const summary = (id: string): SessionSummary => ({ id, title: id, status: "idle", workspace: "/a", createdAt: 1, updatedAt: 1 });

describe("reload coordinator", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("retries failures after 1, 2, 4 … 30 s and a success resets the back-off", async () => {
    const h = harness();
    void h.coordinator.reload();
    const waits: number[] = [];
    for (let attempt = 0; attempt < 7; attempt++) {
      h.calls[attempt]!.reject(new Error("down"));
      await vi.advanceTimersByTimeAsync(0);
      const before = Date.now();
      while (h.calls.length === attempt + 1) await vi.advanceTimersToNextTimerAsync();
      waits.push(Date.now() - before);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(h.loaded).toHaveBeenCalledTimes(1);
    h.calls[7]!.resolve([summary("x")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ids()).toEqual(["x"]);
    expect(h.pending).toEqual([["x", "r1"]]);
    void h.coordinator.reload();
    h.calls[8]!.reject(new Error("down"));
    await vi.advanceTimersByTimeAsync(999);
    expect(h.calls).toHaveLength(9);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.calls).toHaveLength(10);
  });

  it("joins a reload of the same query; another query aborts it and its answer never applies", async () => {
    const h = harness();
    h.setQuery("a");
    const first = h.coordinator.reload();
    expect(h.coordinator.reload()).toBe(first);
    h.setQuery("ab");
    const second = h.coordinator.reload();
    expect(h.calls.map((c) => c.query)).toEqual(["a", "ab"]);
    expect(h.calls[0]!.signal.aborted).toBe(true);
    h.calls[0]!.resolve([summary("stale")]);
    expect(await first).toBe(false);
    h.calls[1]!.resolve([summary("fresh")]);
    expect(await second).toBe(true);
    expect(h.ids()).toEqual(["fresh"]);
    // Search answers do not ask for pending requests.
    expect(h.pending).toEqual([]);
  });

  it("the first load without query takes the prefetch instead of calling again, only once", async () => {
    const h = harness({ prefetch: Promise.resolve([summary("p")]) });
    expect(await h.coordinator.reload()).toBe(true);
    expect(h.calls).toHaveLength(0);
    expect(h.ids()).toEqual(["p"]);
    void h.coordinator.reload();
    expect(h.calls).toHaveLength(1);
  });

  it("cancel drops the running reload and its retry", async () => {
    const h = harness();
    const running = h.coordinator.reload();
    h.coordinator.cancel();
    h.calls[0]!.reject(new Error("late"));
    expect(await running).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.calls).toHaveLength(1);
    expect(h.loaded).not.toHaveBeenCalled();
  });
});
