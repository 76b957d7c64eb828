// The session manager: owns the page's session stores. Views lease a store by session id; while
// leased, the store is subscribed to the engine event hub, reconciled every 5 s and repaired
// after gaps, dirty reports and reconnects. Stores without leases stay for a quick return while
// the page holds at most 3 entries.
import {
  agentEventHubState, markAgentEventDirty, onAgentEventDirty, onAgentEventGap, onAgentEventHubState, registerAgentEventRecovery,
  subscribeSessionAgentEvents, type AgentEventSubscriber, type ConnectionState, type DirtyReport, type DirtySource,
} from "../../../foundation/engine";
import type { EventEnvelope, ResyncRequest } from "../../../foundation/sse";
import { showToast, type ToastLevel } from "../../../foundation/ui/toast";
import type { Seam } from "../../seams/seam";
import type { WorkspaceStateView } from "../../seams/workspaceSeams";
import type { EngineEvent } from "../engineEvent";
import { createDelivery } from "./delivery";
import { createRetryController, type RetryController } from "../retry/retryController";
import { createSessionRuntimeStore, type SessionRuntimeStore } from "../sessionRuntimeStore";

export const MAX_ENTRIES = 3;
export const TICK_MS = 5_000;
export const AUDIT_EVERY = 6;
export { LEASE_CLOSED } from "./delivery";

export interface SessionSeed {
  text?: string;
  attachments?: unknown[];
  since?: number;
  clientRequestId?: string;
  workspace?: string;
}

type Unsubscribe = () => void;
type SessionTarget = { sessionId: string; workspace?: string | null };

export interface SessionManagerDeps {
  createStore(sessionId: string): SessionRuntimeStore;
  subscribeSession(target: SessionTarget, subscriber: AgentEventSubscriber): Unsubscribe;
  subscribeState(listener: (state: ConnectionState) => void): Unsubscribe;
  subscribeGap(listener: (gap: { expectedAfter: number; serverSeq: number }) => void): Unsubscribe;
  subscribeDirty(listener: (report: DirtyReport) => void): Unsubscribe;
  registerRecovery(handler: (request: ResyncRequest) => Promise<boolean> | boolean): Unsubscribe;
  markDirty(event: EventEnvelope, source: DirtySource): void;
  globalState(): ConnectionState;
  subscribeResume(listener: () => void): Unsubscribe;
  isVisible(): boolean;
  currentWorkspace(): string | null;
  createRetryController(store: SessionRuntimeStore): RetryController;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  now(): number;
  toast(text: string, level: ToastLevel): unknown;
  reportHandlerError(what: string, error: unknown): void;
}

export interface Entry {
  store: SessionRuntimeStore;
  generation: number;
  leases: Set<number>;
  lastUsed: number;
  workspace: string | null;
  unsubscribeEvents: Unsubscribe | null;
  unsubscribeState: Unsubscribe | null;
  unsubscribeGap: Unsubscribe | null;
  unsubscribeDirty: Unsubscribe | null;
  unsubscribeResume: Unsubscribe | null;
  unsubscribeRecovery: Unsubscribe | null;
  reconcileTimer: unknown;
  visibleTicks: number;
  supervised: boolean;
  hasSupervised: boolean;
  needsGapOnOpen: boolean;
  needsFullResync: boolean;
  retry: RetryController | null;
}

// The workspace page's seam is a component module; it is loaded when the first manager is made,
// so the store's plain modules stay importable without a component compiler.
let workspaceSeam: Seam<WorkspaceStateView> | null = null;
function currentWorkspace(): string | null {
  if (!workspaceSeam) void import("../../seams/workspaceSeams").then((module) => (workspaceSeam = module.workspaceStoreSeam)).catch(() => {});
  return workspaceSeam?.get().current() ?? null;
}

function defaultDeps(): SessionManagerDeps {
  return {
    createStore: (sessionId) => createSessionRuntimeStore(sessionId, { preferView: true }),
    subscribeSession: subscribeSessionAgentEvents,
    subscribeState: onAgentEventHubState,
    subscribeGap: onAgentEventGap,
    subscribeDirty: onAgentEventDirty,
    registerRecovery: registerAgentEventRecovery,
    markDirty: markAgentEventDirty,
    globalState: agentEventHubState,
    subscribeResume(listener) {
      if (typeof window === "undefined") return () => {};
      const onVisibility = () => document.visibilityState === "visible" && listener();
      window.addEventListener("focus", listener);
      document.addEventListener("visibilitychange", onVisibility);
      return () => {
        window.removeEventListener("focus", listener);
        document.removeEventListener("visibilitychange", onVisibility);
      };
    },
    isVisible: () => typeof document === "undefined" || !document.hidden,
    currentWorkspace,
    createRetryController: (store) => createRetryController(store),
    setInterval: (run, ms) => setInterval(run, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    now: () => Date.now(),
    toast: (text, level) => showToast(text, level),
    reportHandlerError: (what, error) => console.error(`[session-manager] ${what} failed`, error),
  };
}

const metaWorkspace = (store: SessionRuntimeStore): string | null => {
  const workspace = store.internals.state.meta?.workspace;
  return typeof workspace === "string" && workspace ? workspace : null;
};

export function createSessionManager(overrides: Partial<SessionManagerDeps> = {}) {
  const deps: SessionManagerDeps = { ...defaultDeps(), ...overrides };
  const entries = new Map<string, Entry>();
  const taps = new Map<string, Map<(event: EngineEvent) => void, number>>();
  let generations = 0;
  let leaseNumbers = 0;
  let tapNumbers = 0;

  const current = (entry: Entry) => entries.get(entry.store.sessionId) === entry;
  const delivery = createDelivery({
    current,
    toast: (text) => deps.toast(text, "info"),
    report: deps.reportHandlerError,
    markDirty: deps.markDirty,
    taps: (sessionId) => [...(taps.get(sessionId) ?? new Map()).entries()],
  });
  const leased = (entry: Entry) => current(entry) && entry.leases.size > 0;

  /** Runs a supervision step; its failure is reported and the next tick or repair tries again. */
  function step(what: string, run: () => Promise<unknown>): void {
    let running: Promise<unknown>;
    try {
      running = run();
    } catch (error) {
      deps.reportHandlerError(what, error);
      return;
    }
    void running.catch((error) => deps.reportHandlerError(what, error));
  }

  function applySeed(store: SessionRuntimeStore, seed: SessionSeed | undefined): void {
    if (seed?.text) store.noteOptimisticUser(seed.text, seed.attachments ?? [], seed.since, seed.clientRequestId);
  }

  function setWorkspace(entry: Entry, workspace: string): void {
    if (workspace === entry.workspace) return;
    entry.workspace = workspace;
    if (leased(entry) && entry.supervised) bind(entry);
  }

  function getEntry(sessionId: string, seed?: SessionSeed): Entry {
    const known = entries.get(sessionId);
    if (known) {
      known.lastUsed = deps.now();
      applySeed(known.store, seed);
      if (seed?.workspace) setWorkspace(known, seed.workspace);
      return known;
    }
    const store = deps.createStore(sessionId);
    const entry: Entry = {
      store,
      generation: ++generations,
      leases: new Set(),
      lastUsed: deps.now(),
      workspace: metaWorkspace(store) ?? seed?.workspace ?? deps.currentWorkspace(),
      unsubscribeEvents: null,
      unsubscribeState: null,
      unsubscribeGap: null,
      unsubscribeDirty: null,
      unsubscribeResume: null,
      unsubscribeRecovery: null,
      reconcileTimer: null,
      visibleTicks: 0,
      supervised: false,
      hasSupervised: false,
      needsGapOnOpen: false,
      needsFullResync: false,
      retry: null,
    };
    applySeed(store, seed);
    entries.set(sessionId, entry);
    step("loadInitial", async () => {
      await store.loadInitial();
      if (!current(entry)) return;
      const workspace = metaWorkspace(store);
      if (workspace) setWorkspace(entry, workspace);
      await store.syncGap(false, "load");
    });
    return entry;
  }

  function disposeEntry(entry: Entry): void {
    unsupervise(entry);
    entry.store.dispose();
    if (current(entry)) entries.delete(entry.store.sessionId);
  }

  function evict(): void {
    while (entries.size > MAX_ENTRIES) {
      let oldest: Entry | null = null;
      for (const entry of entries.values()) {
        if (entry.leases.size === 0 && (!oldest || entry.lastUsed < oldest.lastUsed)) oldest = entry;
      }
      if (!oldest) return;
      disposeEntry(oldest);
    }
  }

  function repair(entry: Entry, reason: "gap"): void {
    step(`reconcile:${reason}`, () => entry.store.reconcile("full"));
    step(`syncGap:${reason}`, () => entry.store.syncGap(false, reason));
  }

  function bind(entry: Entry): void {
    if (!entry.workspace) return;
    entry.unsubscribeEvents?.();
    const subscriber: AgentEventSubscriber = Object.assign((event: EventEnvelope) => delivery.deliver(entry, event as unknown as EngineEvent), {
      eventSinks: (event: EventEnvelope) => delivery.confirmedSinks(entry, event as unknown as EngineEvent),
    });
    entry.unsubscribeEvents = deps.subscribeSession({ workspace: entry.workspace, sessionId: entry.store.sessionId }, subscriber);
    step("reconcile:bind", () => entry.store.reconcile("full"));
    step("syncGap:bind", () => entry.store.syncGap(true, "bind"));
    step("convergeQueue:bind", () => entry.store.convergeQueue());
    entry.needsFullResync = false;
    entry.needsGapOnOpen = false;
  }

  function onConnectionState(entry: Entry, state: ConnectionState): void {
    if (!leased(entry)) return;
    const previous = entry.store.internals.state.sseState;
    entry.store.setSseState(state);
    if (state !== "open") return;
    step("reconcile:open", () => entry.store.reconcile("full"));
    if (previous === "reconnecting" || entry.needsGapOnOpen) {
      entry.needsGapOnOpen = false;
      step("syncGap:reconnect", () => entry.store.syncGap(true, "reconnect"));
    }
  }

  function tick(entry: Entry): void {
    if (!leased(entry)) return;
    const workspace = metaWorkspace(entry.store);
    if (workspace && workspace !== entry.workspace) setWorkspace(entry, workspace);
    else if (!entry.unsubscribeEvents && entry.workspace) bind(entry);
    if (!deps.isVisible()) return;
    step("reconcile:tick", () => entry.store.reconcile("light"));
    entry.visibleTicks += 1;
    if (entry.visibleTicks % AUDIT_EVERY === 0) step("syncGap:audit", () => entry.store.syncGap(false, "audit"));
  }

  function supervise(entry: Entry): void {
    if (entry.supervised) return;
    entry.supervised = true;
    if (entry.hasSupervised) entry.needsGapOnOpen = true;
    entry.hasSupervised = true;
    entry.retry ??= deps.createRetryController(entry.store);
    entry.unsubscribeRecovery = deps.registerRecovery(async () => (leased(entry) ? entry.store.recoverRealtimeState() : false));
    bind(entry);
    entry.unsubscribeState = deps.subscribeState((state) => onConnectionState(entry, state));
    onConnectionState(entry, deps.globalState());
    entry.unsubscribeGap = deps.subscribeGap(() => leased(entry) && repair(entry, "gap"));
    entry.unsubscribeDirty = deps.subscribeDirty(({ env }) => {
      if (!leased(entry) || env.sessionId !== entry.store.sessionId) return;
      if (entry.workspace && env.workspace !== entry.workspace) return;
      repair(entry, "gap");
    });
    entry.unsubscribeResume = deps.subscribeResume(() => leased(entry) && deps.isVisible() && repair(entry, "gap"));
    entry.reconcileTimer = deps.setInterval(() => tick(entry), TICK_MS);
  }

  function unsupervise(entry: Entry): void {
    if (!entry.supervised) return;
    entry.supervised = false;
    entry.retry?.dispose();
    entry.retry = null;
    for (const key of ["unsubscribeEvents", "unsubscribeState", "unsubscribeGap", "unsubscribeDirty", "unsubscribeResume", "unsubscribeRecovery"] as const) {
      entry[key]?.();
      entry[key] = null;
    }
    if (entry.reconcileTimer !== null) deps.clearInterval(entry.reconcileTimer);
    entry.reconcileTimer = null;
  }

  return {
    acquireSessionStore(sessionId: string, seed?: SessionSeed): { store: SessionRuntimeStore; release(): void } {
      const entry = getEntry(sessionId, seed);
      const lease = ++leaseNumbers;
      entry.leases.add(lease);
      entry.lastUsed = deps.now();
      supervise(entry);
      evict();
      let released = false;
      return {
        store: entry.store,
        release() {
          if (released) return;
          released = true;
          entry.leases.delete(lease);
          entry.lastUsed = deps.now();
          if (entry.leases.size === 0) unsupervise(entry);
          evict();
        },
      };
    },
    peekSessionStore(sessionId: string, seed?: SessionSeed): SessionRuntimeStore {
      const entry = getEntry(sessionId, seed);
      evict();
      return entry.store;
    },
    addSessionEventTap(sessionId: string, listener: (event: EngineEvent) => void): () => void {
      let listeners = taps.get(sessionId);
      if (!listeners) taps.set(sessionId, (listeners = new Map()));
      listeners.set(listener, ++tapNumbers);
      return () => {
        const own = taps.get(sessionId);
        own?.delete(listener);
        if (own?.size === 0) taps.delete(sessionId);
      };
    },
    /** The retry controller of a supervised session (the error card reads it). */
    retryController: (sessionId: string): RetryController | null => entries.get(sessionId)?.retry ?? null,
    /** Disposes the session's entry whether leased or not (the session is gone). */
    disposeSession(sessionId: string): void {
      const entry = entries.get(sessionId);
      if (entry) disposeEntry(entry);
    },
    /** For tests and diagnostics: the entries' session ids and whether each needs a full resync. */
    entries: () => [...entries.values()].map((entry) => ({ sessionId: entry.store.sessionId, leases: entry.leases.size, needsFullResync: entry.needsFullResync })),
    dispose(): void {
      for (const entry of [...entries.values()]) disposeEntry(entry);
      taps.clear();
    },
  };
}

export type SessionManager = ReturnType<typeof createSessionManager>;
