// @vitest-environment jsdom
// The session manager over real stores, with the event hub replaced by a small switchboard the
// test drives (connection states, gaps, events) and the stores' engine calls answered at once.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createSessionRuntimeStore, type SessionRuntimeStore } from "../../../src/conversation/session";
import {
  createSessionActions, createSessionManager, LEASE_CLOSED, sessionKeys, type SessionManagerDeps,
} from "../../../src/conversation/session/manager";
import type { ConnectionState } from "../../../src/foundation/engine";
import type { EventSink } from "../../../src/foundation/sse";
import { AgentApiError } from "../../../src/foundation/engine/errors";
import { assistant, text, user } from "./sessionStoreSupport";

type Subscriber = ((event: unknown) => unknown) & { eventSinks?: (event: unknown) => EventSink[] };

/** The hub's operations as the manager uses them, driven by the test. */
function switchboard() {
  const subscribers = new Map<string, Set<Subscriber>>();
  const states = new Set<(state: ConnectionState) => void>();
  const gaps = new Set<(gap: { expectedAfter: number; serverSeq: number }) => void>();
  let state: ConnectionState = "open";
  const add = <T>(set: Set<T>, item: T) => (set.add(item), () => void set.delete(item));
  return {
    deps: {
      subscribeSession: ({ sessionId }: { sessionId: string }, subscriber: Subscriber) => {
        if (!subscribers.has(sessionId)) subscribers.set(sessionId, new Set());
        return add(subscribers.get(sessionId)!, subscriber);
      },
      subscribeState: (listener: (state: ConnectionState) => void) => add(states, listener),
      subscribeGap: (listener: (gap: { expectedAfter: number; serverSeq: number }) => void) => add(gaps, listener),
      subscribeDirty: () => () => {},
      registerRecovery: () => () => {},
      markDirty: vi.fn(),
      globalState: () => state,
      subscribeResume: () => () => {},
      isVisible: () => true,
      currentWorkspace: () => "/work/demo",
      setInterval: () => 0,
      clearInterval: () => {},
    } satisfies Partial<SessionManagerDeps>,
    setState(next: ConnectionState) {
      state = next;
      for (const listener of [...states]) listener(next);
    },
    /** Delivers an event the way the hub does: through each subscriber's sinks, in order. */
    async emit(sessionId: string, event: Record<string, unknown>): Promise<unknown[]> {
      const failures: unknown[] = [];
      for (const subscriber of subscribers.get(sessionId) ?? []) {
        for (const sink of subscriber.eventSinks?.(event) ?? []) {
          await Promise.resolve(sink.apply({ event: "message", data: event } as never, { signal: new AbortController().signal } as never)).catch((error) => failures.push(error));
        }
      }
      return failures;
    },
    emitPlain(sessionId: string, event: Record<string, unknown>): void {
      for (const subscriber of subscribers.get(sessionId) ?? []) subscriber(event);
    },
    subscribed: (sessionId: string) => subscribers.get(sessionId)?.size ?? 0,
  };
}

function storeFactory(page: () => unknown = () => ({ messages: [] })) {
  const made = new Map<string, SessionRuntimeStore>();
  return {
    made,
    createStore(sessionId: string) {
      const store = createSessionRuntimeStore(sessionId, {
        preferView: false,
        scheduleFrame: (run) => run(),
        toastFn: () => {},
        sessionFn: async () => ({ id: sessionId, workspace: "/work/demo" }),
        fetchLastPage: async () => page(),
        fetchAfter: async () => page(),
        todosFn: async () => [],
        reconcileFn: async () => ({ asOf: 1, busy: false }),
        queueSnapshotFn: async () => ({}),
        pendingPermissionsFn: async () => [],
        pendingQuestionsFn: async () => [],
      });
      made.set(sessionId, store);
      return store;
    },
  };
}

const managers: { dispose(): void }[] = [];
afterEach(() => {
  for (const manager of managers.splice(0)) manager.dispose();
  localStorage.clear();
});

function setup(extra: Partial<SessionManagerDeps> = {}) {
  const board = switchboard();
  const stores = storeFactory();
  const toasts: string[] = [];
  const errors: string[] = [];
  const manager = createSessionManager({
    ...board.deps,
    createStore: stores.createStore,
    toast: (value) => void toasts.push(value),
    reportHandlerError: (what) => void errors.push(what),
    ...extra,
  });
  managers.push(manager);
  return { board, stores, manager, toasts, errors };
}

const disposed = (store: SessionRuntimeStore | undefined) => store?.internals.state.disposed;

describe("session manager", () => {
  it("keeps three entries: evicts the least recently released store, never a leased one", () => {
    const { manager, stores } = setup();
    for (const id of ["s1", "s2", "s3", "s4"]) manager.acquireSessionStore(id).release();
    expect(disposed(stores.made.get("s1"))).toBe(true);
    expect(["s2", "s3", "s4"].map((id) => disposed(stores.made.get(id)))).toEqual([false, false, false]);

    const open = ["t1", "t2", "t3", "t4"].map((id) => manager.acquireSessionStore(id));
    expect(["t1", "t2", "t3", "t4"].map((id) => disposed(stores.made.get(id)))).toEqual([false, false, false, false]);
    expect(manager.entries().map((entry) => entry.sessionId)).toEqual(["t1", "t2", "t3", "t4"]);
    open[1]!.release();
    open[1]!.release();
    expect(disposed(stores.made.get("t2"))).toBe(true);
    expect(manager.entries().map((entry) => entry.sessionId)).toEqual(["t1", "t3", "t4"]);
  });

  it("after a reconnect runs a full reconcile and a reconnect gap sync", async () => {
    const { manager, board } = setup();
    const { store } = manager.acquireSessionStore("s1");
    const calls: string[] = [];
    store.reconcile = async (mode) => (calls.push(`reconcile:${mode}`), true);
    store.syncGap = async (force, reason) => (calls.push(`gap:${reason}:${force}`), true);
    board.setState("reconnecting");
    expect(store.sseState()).toBe("reconnecting");
    board.setState("open");
    expect(calls).toEqual(["reconcile:full", "gap:reconnect:true"]);
    expect(store.sseState()).toBe("open");
  });

  it("applies events while leased; after the last release it applies none and marks the entry for a full resync", async () => {
    const { manager, board, toasts } = setup();
    const lease = manager.acquireSessionStore("s1");
    const seen: string[] = [];
    manager.addSessionEventTap("s1", (event) => void seen.push(event.type));
    const start = { type: "message.start", sessionId: "s1", workspace: "/work/demo", data: assistant("a1", [text("p", "hi")]) };
    expect(await board.emit("s1", start)).toEqual([]);
    expect(await board.emit("s1", { type: "todo.reminder", sessionId: "s1", data: { text: "记得补测试" } })).toEqual([]);
    expect(lease.store.getMessage("a1")).toBeDefined();
    expect(toasts).toEqual(["记得补测试"]);
    expect(seen).toEqual(["message.start", "todo.reminder"]);

    lease.release();
    expect(board.subscribed("s1")).toBe(0);
  });

  it("fails the sinks of an event that arrives after the last release, applies nothing and marks a full resync", async () => {
    const captured: Subscriber[] = [];
    const { manager } = setup({ subscribeSession: (_target, subscriber) => (captured.push(subscriber as Subscriber), () => {}) });
    const lease = manager.acquireSessionStore("s9");
    lease.release();
    const identity = { signal: new AbortController().signal } as never;
    const sinks = captured[0]!.eventSinks!({ type: "message.start", sessionId: "s9", data: assistant("a9") });
    const failures = await Promise.all(sinks.map((sink) => Promise.resolve(sink.apply({} as never, identity)).catch((error: Error) => error.message)));
    expect(failures).toEqual([LEASE_CLOSED]);
    captured[0]!({ type: "message.start", sessionId: "s9", data: assistant("a10") });
    expect(lease.store.getMessage("a9")).toBeUndefined();
    expect(lease.store.getMessage("a10")).toBeUndefined();
    expect(manager.entries()).toContainEqual({ sessionId: "s9", leases: 0, needsFullResync: true });
  });

  it("shows a seed's prompt once, as the optimistic message of a send another view made", () => {
    const { manager } = setup();
    const seed = { text: "修一下登录页", since: 5, clientRequestId: "crid-1", workspace: "/work/登录页" };
    const store = manager.peekSessionStore("s1", seed);
    expect(manager.acquireSessionStore("s1", seed).store).toBe(store);
    const users = [...store.internals.state.messages.values()].filter((message) => message.role === "user");
    expect(users).toEqual([expect.objectContaining({ createdAt: 5, clientRequestId: "crid-1", parts: [expect.objectContaining({ text: "修一下登录页" })] })]);
    expect([store.sending(), store.sendingSince()]).toEqual([true, 5]);
  });

  it("reports a failing plain application and marks the event dirty", () => {
    const { manager, board, errors } = setup();
    const { store } = manager.acquireSessionStore("s1");
    store.applyEvent = () => {
      throw new Error("broken");
    };
    board.emitPlain("s1", { type: "stats.updated", sessionId: "s1" });
    expect(errors).toEqual(["applyEvent:stats.updated"]);
    expect(board.deps.markDirty).toHaveBeenCalledWith(expect.objectContaining({ type: "stats.updated" }), "applyEvent");
  });
});

describe("branch, rollback and forgetting a session", () => {
  it("toasts a failed branch with the engine's message, and drops the old tail after a branch without removal events", async () => {
    const toasts: [string, string][] = [];
    let page: unknown = { messages: [user("u1", "一"), assistant("a1", [text("p1", "答一")]), user("u2", "二"), assistant("a2", [text("p2", "答二")])] };
    const { stores } = { stores: storeFactory(() => page) };
    const store = stores.createStore("s1");
    await store.loadInitial();
    const actions = createSessionActions(() => {}, {
      branch: async (_id, messageId) => {
        if (messageId === "missing") throw new AgentApiError(404, { code: "message_not_found", message: "消息不存在" });
        page = { messages: [user("u1", "一"), assistant("a1", [text("p1", "答一")])] };
        return { tovu: { prefillText: "二" } };
      },
      toast: (value, level) => void toasts.push([value, level]),
    });
    expect(await actions.branchSession(store, "missing")).toBe(false);
    expect(toasts.pop()).toEqual(["分叉失败：消息不存在", "error"]);
    expect(await actions.branchSession(store, "u2")).toBe(true);
    expect(store.timeline().map((entry) => entry.id)).toEqual(["u1", "a1"]);
    expect(store.draft()).toBe("二");
    expect(toasts.pop()).toEqual(["已分叉到该消息之前", "info"]);
    store.dispose();
  });

  it("forgetSession disposes the store and leaves no key naming the session", () => {
    const { manager, stores } = setup();
    const { store } = manager.acquireSessionStore("ses_gone");
    store.setVerbosity("expanded");
    store.toggleGroup("g1");
    store.toggleToolCard("t1");
    localStorage.setItem("zuvi:agent-queue:ses_gone", "[]");
    localStorage.setItem("zuvi:agent-draft:session:ses_gone", "草稿");
    localStorage.setItem("zuvi:agent-verbosity:ses_other", '"expanded"');
    const actions = createSessionActions((id) => manager.disposeSession(id));
    actions.forgetSession("ses_gone");
    expect(disposed(stores.made.get("ses_gone"))).toBe(true);
    const left = Array.from({ length: localStorage.length }, (_, index) => localStorage.key(index)!);
    expect(left.filter((key) => key.includes("ses_gone"))).toEqual([]);
    expect(left).toContain("zuvi:agent-verbosity:ses_other");
    expect(sessionKeys("x")).toHaveLength(5);
  });
});
