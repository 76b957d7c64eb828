// Timer schedulers of test "windows" against the fake daemon and engine over real HTTP: time
// moves by hand (one manual clock for all windows), the windows share one storage, the engine
// events come through a real event hub, and every toast is kept.
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { agentTimerEngine } from "../../../src/apps/timers/agentTimerEngine";
import type { KeyValueStorage, TimerToast } from "../../../src/apps/timers/schedulerDeps";
import { createTimerScheduler, type TimerScheduler } from "../../../src/apps/timers/timerScheduler";
import { createTimersApi } from "../../../src/apps/timers/timersApi";
import { TICK_MS } from "../../../src/apps/timers/timerRules";
import type { Timer, TimerRun } from "../../../src/apps/timers/timerTypes";
import { adoptEnginePort, resetDesktopRuntimeForTests } from "../../../src/foundation/bridge";
import { createAgentEventHub } from "../../../src/foundation/engine";
import { createManualClock, until, type ManualClock } from "../../support/manualClock";
import { startFakeServices, type FakeServices, type LoggedRequest } from "../../support/fakeServices";

export interface ShownToast {
  text: string;
  level: string;
  open?: () => void;
}

const host = globalThis as unknown as { window?: unknown };

export function memoryStorage(): KeyValueStorage & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return {
    map,
    getItem: (key) => map.get(key) ?? null,
    setItem: (key, value) => void map.set(key, value),
    removeItem: (key) => void map.delete(key),
  };
}

/** Keys and values instead of dictionary texts, so tests read what was asked for. */
const keyText = (key: string, values?: Record<string, string | number>) => (values ? `${key} ${JSON.stringify(values)}` : key);

export function useTimerBed() {
  let fakes: FakeServices;
  const state = {} as {
    clock: ManualClock;
    storage: ReturnType<typeof memoryStorage>;
    toasts: ShownToast[];
    warnings: string[];
    opened: string[];
    schedulers: TimerScheduler[];
    /** How often a window scheduled its next periodic tick (each time a tick finished). */
    ticksScheduled: number;
    hub: ReturnType<typeof createAgentEventHub>;
  };

  beforeAll(async () => {
    fakes = await startFakeServices(["engine", "daemon"]);
  });
  afterAll(() => fakes?.stop());
  beforeEach(async () => {
    await fakes.control("engine", "reset", {});
    await fakes.control("daemon", "reset", {});
    // The engine client reads its address from `window`; in Node the global object stands in.
    host.window = globalThis;
    resetDesktopRuntimeForTests();
    adoptEnginePort(Number(new URL(fakes.addresses.engine!.url).port));
    Object.assign(state, {
      clock: createManualClock(Date.now()),
      storage: memoryStorage(),
      toasts: [],
      warnings: [],
      opened: [],
      schedulers: [],
      ticksScheduled: 0,
      hub: createAgentEventHub({ baseUrl: () => fakes.addresses.engine!.url, ticket: async () => "t-1" }, () => undefined),
    });
    // Held open for the whole test, so no event a test streams falls before the connection.
    state.hub.retain();
    await until(() => state.hub.state() === "open");
  });
  afterEach(() => {
    for (const scheduler of state.schedulers) scheduler.stop();
    state.hub.dispose();
    delete (globalThis as { __ZUVI_DESKTOP__?: unknown }).__ZUVI_DESKTOP__;
    delete host.window;
  });

  const daemon = () => fakes.addresses.daemon!;
  const daemonFetch = (path: string, init: RequestInit = {}) =>
    fetch(daemon().url + path, { ...init, headers: { ...(init.headers as Record<string, string>), "x-zuvi-local-token": daemon().localToken } });

  const bed = {
    get clock() {
      return state.clock;
    },
    get storage() {
      return state.storage;
    },
    get toasts() {
      return state.toasts;
    },
    get warnings() {
      return state.warnings;
    },
    get opened() {
      return state.opened;
    },
    fakes: () => fakes,
    api: createTimersApi(daemonFetch),
    /** A window's scheduler (not started). With `manualTicks` its periodic tick never comes:
     * the test calls `tick()` itself, and moving the clock fires only the lease heartbeat. */
    window(windowId?: string, { manualTicks = false } = {}): TimerScheduler {
      const toast: TimerToast = (text, level, open) => void state.toasts.push({ text, level, ...(open ? { open } : {}) });
      const scheduler = createTimerScheduler({
        clock: {
          ...state.clock,
          monotonic: () => state.clock.now(),
          setTimer: (fn, ms) => {
            if (ms !== TICK_MS) return state.clock.setTimer(fn, ms);
            state.ticksScheduled += 1;
            return manualTicks ? null : state.clock.setTimer(fn, ms);
          },
        },
        storage: state.storage,
        daemon: bed.api,
        engine: agentTimerEngine(undefined, {
          retain: () => state.hub.retain(),
          release: () => state.hub.release(),
          subscribeSession: (target, subscriber) => state.hub.subscribeSession(target, subscriber),
        }),
        translate: keyText,
        openSession: (sessionId) => void state.opened.push(sessionId),
        warn: (text) => void state.warnings.push(text),
        requestId: () => crypto.randomUUID(),
        ...(windowId ? { windowId } : {}),
      });
      scheduler.registerToast(toast);
      state.schedulers.push(scheduler);
      return scheduler;
    },
    /** Starts a window's scheduler and waits until its first tick has finished. */
    async started(windowId?: string, options: { manualTicks?: boolean } = {}): Promise<TimerScheduler> {
      const scheduler = bed.window(windowId, options);
      const before = state.ticksScheduled;
      scheduler.start();
      await until(() => state.ticksScheduled > before);
      return scheduler;
    },
    /** Moves time on, waiting after each periodic tick until it has finished. */
    async advance(ms: number): Promise<void> {
      const end = state.clock.now() + ms;
      for (;;) {
        const next = Math.min(...state.clock.pendingDelays());
        if (state.clock.now() + next > end) break;
        const before = state.ticksScheduled;
        await state.clock.advance(next);
        await until(() => state.ticksScheduled > before);
      }
      await state.clock.advance(end - state.clock.now());
    },
    /** Moves to the next periodic tick and waits until it has finished. */
    async nextTick(): Promise<void> {
      const before = state.ticksScheduled;
      await state.clock.advance(Math.min(...state.clock.pendingDelays()));
      await until(() => state.ticksScheduled > before);
    },
    /** Timers seeded straight into the fake daemon (defaults: enabled, daily, a workspace and a prompt). */
    async seed(timers: Array<Partial<Timer> & { id: string }>, runs?: Record<string, Partial<TimerRun>[]>): Promise<void> {
      const full = timers.map((timer) => ({
        name: `定时 ${timer.id}`,
        enabled: true,
        nextFireAt: state.clock.now() - 1_000,
        runCount: 0,
        schedule: { kind: "interval", every: "24h" },
        payload: { workspace: "/work/demo", providerId: "vuzadi", modelId: "zv-fast", thinkingLevel: "high", prompt: `整理 ${timer.id} 的日报` },
        ...timer,
      }));
      await fakes.control("daemon", "timers", { timers: full, ...(runs ? { runs } : {}) });
    },
    /** Changes a seeded timer's fields in the fake daemon. */
    async alter(id: string, fields: Partial<Timer>): Promise<void> {
      const { timers } = (await fakes.control("daemon", "timers")) as { timers: Timer[] };
      await fakes.control("daemon", "timers", { timers: timers.map((timer) => (timer.id === id ? { ...timer, ...fields } : timer)) });
    },
    async runsOf(id: string): Promise<TimerRun[]> {
      const { runs } = (await fakes.control("daemon", "timers")) as { runs: Record<string, TimerRun[]> };
      return runs[id] ?? [];
    },
    async engineLog(method: string, pattern: RegExp): Promise<LoggedRequest[]> {
      return (await fakes.requests("engine")).filter((request) => request.method === method && pattern.test(request.path));
    },
    async daemonLog(method: string, pattern: RegExp): Promise<LoggedRequest[]> {
      return (await fakes.requests("daemon")).filter((request) => request.method === method && pattern.test(request.path));
    },
    /** Streams the engine's idle event for a session, as a finished turn does. */
    idle: (sessionId: string, reason: "completed" | "aborted" | "error" = "completed", error?: string) =>
      fakes.control("engine", "emit", { sessionId, events: [{ type: "session.status", data: { status: "idle", reason, ...(error ? { error } : {}) } }] }),
    busy: (sessionId: string) => fakes.control("engine", "emit", { sessionId, events: [{ type: "session.status", data: { status: "busy" } }] }),
    sessionOf(scheduler: TimerScheduler, timerId: string): string | null {
      return [...scheduler.runningSlots().values()].find((slot) => slot.timerId === timerId)?.sessionId ?? null;
    },
    /** Waits until the timer's run has sent its prompt, and answers its session. */
    async runningSession(scheduler: TimerScheduler, timerId: string): Promise<string> {
      await until(() => Boolean(bed.sessionOf(scheduler, timerId)));
      const sessionId = bed.sessionOf(scheduler, timerId)!;
      await until(async () => (await bed.engineLog("POST", new RegExp(`^/agent/sessions/${sessionId}/prompt$`))).length > 0);
      return sessionId;
    },
    toastKeys: () => state.toasts.map((toast) => toast.text.split(" ")[0]),
  };
  return bed;
}
