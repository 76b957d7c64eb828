// The timer scheduler of one window, as plain TypeScript over injected clocks, storage, daemon,
// engine and toast. Windows share one lease in local storage: only the leader starts, watches
// and reports runs; the others keep their timer list fresh and show. A run is a headless engine
// session in the timer's workspace; at most two run at once and the rest wait in a queue.
// Failures back off exponentially and the fifth in a row switches the timer off. Timers that
// came due while no window led are offered for catch-up instead of being run blindly.
import { catchupOps, type CatchupOps } from "./catchup";
import { createLease } from "./lease";
import { createRunBook, type RunBook, type RunningSlot, type WaitEntry } from "./runBook";
import { isDue, isOverdue, slotIdFor, CLOCK_JUMP_MS, LEASE_HEARTBEAT_MS, TICK_MS } from "./timerRules";
import type { SchedulerDeps, TimerToast } from "./schedulerDeps";
import type { RunStatus, Timer, TimerInput, TimerSessionRecord } from "./timerTypes";

export type TimersLoadState = "idle" | "ready" | "error";

export interface TimerScheduler extends CatchupOps {
  readonly windowId: string;
  start(): void;
  stop(): void;
  isLeader(): boolean;
  /** One tick now (the leader's work, or a follower's list refresh). */
  tick(): Promise<void>;
  refreshTimers(): Promise<void>;
  timers(): readonly Timer[];
  loadState(): TimersLoadState;
  runningSlots(): ReadonlyMap<string, Readonly<RunningSlot>>;
  waitQueue(): readonly WaitEntry[];
  lastStatus(timerId: string): RunStatus | undefined;
  /** Some timer's last run ended in "error" or "aborted". */
  anyFailed(): boolean;
  /** The card of a session a timer started, or null. */
  sessionCard(sessionId: string): TimerSessionRecord | null;
  registerToast(toast: TimerToast | null): void;
  runTimerNow(id: string): Promise<void>;
  startTimer(id: string): Promise<void>;
  stopTimer(id: string): Promise<void>;
  createTimer(input: TimerInput): Promise<Timer>;
  updateTimer(id: string, fields: Partial<Timer>): Promise<void>;
  deleteTimer(id: string): Promise<void>;
  /** Reports the daemon has not accepted yet (for tests and diagnostics). */
  pendingReportCount(): number;
}

const randomWindowId = (now: number) => `${Math.random().toString(36).slice(2, 10)}-${now.toString(36)}`;

export function createTimerScheduler(deps: SchedulerDeps): TimerScheduler {
  const { clock } = deps;
  const windowId = deps.windowId ?? randomWindowId(clock.now());
  const changed = () => deps.onChange?.();

  let timers: Timer[] = [];
  let loadState: TimersLoadState = "idle";
  let refreshSeq = 0;
  let started = false;
  let firstTickDone = false;
  let lastTick: { wall: number; mono: number } | null = null;
  let periodicHandle: unknown = null;
  let heartbeatHandle: unknown = null;
  let removeWindowEvents: (() => void) | null = null;

  const lease = createLease({ storage: deps.storage, now: clock.now, windowId });

  async function refreshTimers(): Promise<void> {
    const seq = ++refreshSeq;
    try {
      const answer = await deps.daemon.list();
      if (seq !== refreshSeq) return;
      timers = Array.isArray(answer?.timers) ? answer.timers : [];
      loadState = "ready";
    } catch {
      if (seq !== refreshSeq) return;
      loadState = "error";
    }
    changed();
  }

  const book: RunBook = createRunBook({
    deps,
    timerById: (id) => timers.find((timer) => timer.id === id),
    refresh: refreshTimers,
    changed,
  });

  async function tick(): Promise<void> {
    if (!started) return;
    if (!lease.check()) {
      await refreshTimers();
      return;
    }
    // A clock jump (sleep and resume, a changed system time) gets one refresh more, so the
    // daemon's new fire times are read before anything is decided.
    const wall = clock.now();
    const mono = clock.monotonic();
    if (lastTick && Math.abs(wall - lastTick.wall - (mono - lastTick.mono)) > CLOCK_JUMP_MS) await refreshTimers();
    lastTick = { wall, mono };
    await refreshTimers();
    if (!started) return;
    await book.resendPendingReports();
    const justFinished = await book.checkRunningSlots(timers);
    if (!started) return;
    for (const timer of timers) {
      if (timer.pendingSlotId && !book.slots.has(timer.pendingSlotId)) await book.startRun(timer, timer.pendingSlotId, "manual");
    }
    const now = clock.now();
    if (!firstTickDone) {
      // The first tick of a leader starts nothing by itself: it takes over runs still going and
      // offers what came due meanwhile for catch-up.
      firstTickDone = true;
      await book.adoptRunning(timers);
      for (const timer of timers) {
        const slot = slotIdFor(timer.id, timer.nextFireAt);
        if (isOverdue(timer, now) && !timer.pendingSlotId && !book.slots.has(slot)) catchup.offer(timer);
      }
      return;
    }
    for (const timer of timers) {
      if (!isDue(timer, clock.now()) || justFinished.has(timer.id) || catchup.holds(timer.id)) continue;
      if (book.inBackoff(timer.id) || timer.pendingSlotId || book.runsOrWaits(timer.id)) continue;
      await book.startRun(timer, slotIdFor(timer.id, timer.nextFireAt), "auto");
    }
  }

  const catchup = catchupOps({ deps, book, refresh: refreshTimers, timerById: (id) => timers.find((timer) => timer.id === id), changed });

  function schedulePeriodic(): void {
    periodicHandle = clock.setTimer(() => {
      periodicHandle = null;
      void tick().finally(() => {
        if (started && periodicHandle === null) schedulePeriodic();
      });
    }, TICK_MS);
  }

  function start(): void {
    if (started) return;
    started = true;
    firstTickDone = false;
    lastTick = null;
    book.loadStored();
    lease.check();
    heartbeatHandle = clock.setRepeating(() => {
      if (started) lease.check();
    }, LEASE_HEARTBEAT_MS);
    removeWindowEvents =
      deps.windowEvents?.({
        visible: () => void tick(),
        focus: () => void tick(),
        // The leader stopped: take over at once instead of at the next heartbeat.
        leaseReleased: () => void tick(),
        pageHide: () => stop(),
        storedChanged: () => {
          book.loadStored();
          changed();
        },
      }) ?? null;
    void tick().finally(() => {
      if (started && periodicHandle === null) schedulePeriodic();
    });
  }

  function stop(): void {
    if (!started) return;
    started = false;
    if (periodicHandle !== null) clock.clearTimer(periodicHandle);
    periodicHandle = null;
    if (heartbeatHandle !== null) clock.clearRepeating(heartbeatHandle);
    heartbeatHandle = null;
    removeWindowEvents?.();
    removeWindowEvents = null;
    book.clear();
    catchup.clear();
    lease.release();
    changed();
  }

  async function patchAndRefresh(id: string, fields: Partial<Timer>): Promise<void> {
    await deps.daemon.patch(id, fields);
    await refreshTimers();
  }

  return {
    windowId,
    start,
    stop,
    isLeader: () => started && lease.held(),
    tick,
    refreshTimers,
    timers: () => timers,
    loadState: () => loadState,
    runningSlots: () => book.slots,
    waitQueue: () => book.waiting,
    lastStatus: (timerId) => book.lastStatus(timerId),
    anyFailed: () => book.anyFailed(),
    sessionCard: (sessionId) => book.sessionCard(sessionId),
    registerToast: (toast) => book.setToast(toast),
    ...catchup.ops,
    async runTimerNow(id) {
      await deps.daemon.requestRun(id);
      await tick();
    },
    startTimer: (id) => patchAndRefresh(id, { enabled: true }),
    stopTimer: (id) => patchAndRefresh(id, { enabled: false }),
    async createTimer(input) {
      const answer = await deps.daemon.create({ ...input, createdBy: "human" });
      await refreshTimers();
      return answer.timer;
    },
    updateTimer: (id, fields) => patchAndRefresh(id, fields),
    async deleteTimer(id) {
      await deps.daemon.remove(id);
      await refreshTimers();
    },
    pendingReportCount: () => book.pendingReportCount(),
  };
}
