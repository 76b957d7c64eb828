// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import { applyMetaPatch, createWorkspaceStore, type WorkspaceApi } from "../../../../src/workspace/sessions/workspaceState";
import { forgetSession, isPinned, markRead, readAt, togglePin } from "../../../../src/workspace/sessions/pinsAndReads";

function api(over: Partial<WorkspaceApi> = {}): WorkspaceApi {
  return {
    getWorkspace: vi.fn(async () => ({ current: "/w/a", recents: ["/w/a", "/w/b"], meta: { "/w/a": { folded: true } } })),
    setWorkspace: vi.fn(async () => ({})),
    deleteWorkspaceRecent: vi.fn(async () => ({})),
    patchWorkspaceMeta: vi.fn(async () => ({})),
    probeWorkspaceAccess: vi.fn(async () => ({ ok: true })),
    setCurrentWorkspace: vi.fn(),
    ...over,
  };
}

describe("workspace store", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a failed metadata patch shows at once, then restores the metadata and rethrows", async () => {
    let release!: (error: Error) => void;
    const calls = api({ patchWorkspaceMeta: vi.fn(() => new Promise((_, reject) => (release = reject))) });
    const store = createRoot(() => createWorkspaceStore(calls));
    await store.load();
    const patched = store.patchMeta("/w/a/", { pinned: 5, folded: null });
    expect(store.state().meta).toEqual({ "/w/a": { pinned: 5 } });
    expect(calls.patchWorkspaceMeta).toHaveBeenCalledWith("/w/a", { pinned: 5, folded: null });
    release(new Error("refused"));
    await expect(patched).rejects.toThrow("refused");
    expect(store.state().meta).toEqual({ "/w/a": { folded: true } });
  });

  it("a burst of workspace changes reloads once after a second of quiet", async () => {
    const calls = api();
    const store = createRoot(() => createWorkspaceStore(calls));
    for (let i = 0; i < 5; i++) {
      store.onWorkspaceChanged();
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(calls.getWorkspace).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(500);
    expect(calls.getWorkspace).toHaveBeenCalledTimes(1);
  });

  it("loads, probes access, switches with the listeners told, and marks a failed load", async () => {
    const calls = api({ probeWorkspaceAccess: vi.fn(async () => ({ ok: false, message: "blocked", relocatePath: "/home/u/zuvi-workspace" })) });
    const store = createRoot(() => createWorkspaceStore(calls));
    const told: string[] = [];
    store.onCurrentChange((path) => told.push(path));
    await store.switchWorkspace("/w/b");
    expect(calls.setWorkspace).toHaveBeenCalledWith("/w/b");
    expect(told).toEqual(["/w/a"]);
    expect(store.notice()).toMatchObject({ message: "blocked", relocatePath: "/home/u/zuvi-workspace" });
    await store.forgetRecent("/w/b/");
    expect(store.state().recents).toEqual(["/w/a"]);
    calls.getWorkspace = vi.fn(async () => Promise.reject(new Error("down")));
    await store.load();
    expect(store.unavailable()).toBe(true);
  });

  it("merges metadata spellings of one folder under its key", () => {
    expect(applyMetaPatch({ "/w/a/": { pinned: 1 }, "/w/b": { removed: true } }, "/w/a", { folded: false })).toEqual({
      "/w/b": { removed: true }, "/w/a": { pinned: 1, folded: false },
    });
  });
});

describe("pins and read marks", () => {
  it("toggle, mark, ignore junk, and forget a deleted session", () => {
    localStorage.clear();
    expect(togglePin("x")).toBe(true);
    expect(isPinned("x")).toBe(true);
    markRead("x", 42);
    localStorage.setItem("zuvi_session_read", JSON.stringify({ ...JSON.parse(localStorage.getItem("zuvi_session_read")!), y: "no" }));
    expect([readAt("x"), readAt("y")]).toEqual([42, 0]);
    forgetSession("x");
    expect(JSON.parse(localStorage.getItem("zuvi_session_pins")!)).toEqual([]);
    expect(JSON.parse(localStorage.getItem("zuvi_session_read")!)).toEqual({});
  });
});
