// The runs of the leading window: the running slots and the wait queue, starting a run,
// watching its session, finishing and reporting it, the back-off of failing timers and the
// reports the daemon has not taken yet.
import { finalStatusFrom, summaryFrom, usageFrom } from "./runOutcome";
import type { SchedulerDeps, SessionEvent, TimerToast } from "./schedulerDeps";
import { scheduleText } from "./scheduleText";
import { timersErrorStatus } from "./timersApi";
import { createTimerStore } from "./timerStore";
import { backoffMs, buildTimerSystemPrompt, isDue, slotIdFor, MAX_FAILURES, MAX_PENDING_REPORTS, MAX_RUNNING } from "./timerRules";
import type { RunReport, RunSource, RunStatus, Timer } from "./timerTypes";

export interface RunningSlot {
  slotId: string;
  timerId: string;
  name: string;
  sessionId: string | null;
  source: RunSource;
  firedAt: number;
  lastStats: unknown;
  unwatch: (() => void) | null;
  warning?: "model_fallback";
  finishing: boolean;
}

export interface WaitEntry {
  timerId: string;
  slotId: string;
  source: RunSource;
}

const OLD_DAEMON_WARNING = "[timers] daemon 版本过旧，回退告警无法持久化（本次执行不受影响；升级 daemon 恢复）";

// The daemon refuses these reports for good (bad report, timer gone, slot taken): sending them
// again would only be refused again.
const REFUSED_FOR_GOOD = new Set([400, 404, 409]);

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error ?? ""));

export function createRunBook(options: {
  deps: SchedulerDeps;
  timerById(id: string): Timer | undefined;
  refresh(): Promise<void>;
  changed(): void;
}) {
  const { deps, timerById, refresh, changed } = options;
  const { clock, daemon, engine, translate } = deps;
  const slots = new Map<string, RunningSlot>();
  let waiting: WaitEntry[] = [];
  const backoff = new Map<string, { count: number; until: number }>();
  let pendingReports: Array<{ timerId: string; report: RunReport }> = [];
  let toast: TimerToast | null = null;
  let warnedOldDaemon = false;
  const store = createTimerStore(deps.storage);

  const live = (slot: RunningSlot) => slots.get(slot.slotId) === slot && !slot.finishing;
  const runs = (timerId: string) => [...slots.values()].some((slot) => slot.timerId === timerId);
  const waits = (timerId: string) => waiting.some((entry) => entry.timerId === timerId);
  const show: TimerToast = (text, level, open) => toast?.(text, level, open);

  function keepPending(timerId: string, report: RunReport, error: unknown): void {
    const status = timersErrorStatus(error);
    if (status !== null && REFUSED_FOR_GOOD.has(status)) return;
    pendingReports = [...pendingReports, { timerId, report }].slice(-MAX_PENDING_REPORTS);
  }

  function watch(slot: RunningSlot): void {
    if (!slot.sessionId) return;
    slot.unwatch?.();
    slot.unwatch = engine.watch(slot.sessionId, (event: SessionEvent) => {
      if (!live(slot)) return;
      const data = event.data ?? {};
      if (event.type === "stats.updated") slot.lastStats = data;
      else if (event.type === "session.status" && data.status === "idle") {
        const reason = data.reason;
        if (reason === "aborted") void finishRun(slot, "aborted");
        else if (reason === "error") void finishRun(slot, "error", typeof data.error === "string" ? data.error : undefined);
        else void finishRun(slot, "completed");
      } else if (event.type === "session.error" && data.tovuErrorType === "credits_required") {
        show(translate("timer.toast.credits", { name: slot.name }), "error");
      }
    });
  }

  async function startRun(timer: Timer, slotId: string, source: RunSource): Promise<void> {
    if (slots.has(slotId) || runs(timer.id) || waits(timer.id)) return;
    if (slots.size >= MAX_RUNNING) {
      waiting = [...waiting, { timerId: timer.id, slotId, source }];
      changed();
      show(translate("timer.toast.queued", { name: timer.name }), "info");
      return;
    }
    const slot: RunningSlot = {
      slotId, timerId: timer.id, name: timer.name, sessionId: null, source, firedAt: clock.now(), lastStats: null, unwatch: null, finishing: false,
    };
    slots.set(slotId, slot);
    changed();
    show(translate(source === "catchup" ? "timer.toast.catchup" : "timer.toast.fired", { name: timer.name }), "info");
    const payload = timer.payload ?? {};
    try {
      const models = await engine.listModels().catch(() => []);
      const offered = models.some((model) => model.providerId === payload.providerId && model.modelId === payload.modelId);
      if (models.length > 0 && !offered) slot.warning = "model_fallback";
      const model = !slot.warning && payload.providerId && payload.modelId ? { providerId: payload.providerId, modelId: payload.modelId } : undefined;
      if (!live(slot)) return;
      const session = await engine.createSession({
        title: `⏰ ${timer.name}`,
        ...(payload.workspace ? { workspace: payload.workspace } : {}),
        ...(model ? { model } : {}),
        ...(payload.thinkingLevel ? { thinkingLevel: payload.thinkingLevel } : {}),
        clientRequestId: deps.requestId(),
      });
      const sessionId = session.id;
      if (!live(slot)) return;
      slot.sessionId = sessionId;
      await engine.setLabels(sessionId, [`timer:${timer.id}`, "headless"]);
      let answer: Awaited<ReturnType<typeof daemon.report>>;
      try {
        answer = await daemon.report(timer.id, {
          slotId, sessionId, status: "running", source, firedAt: slot.firedAt, ...(slot.warning ? { warning: slot.warning } : {}),
        });
      } catch (error) {
        if (timersErrorStatus(error) !== 409) throw error;
        // Another window or device holds the slot: this run never happened.
        if (slots.get(slotId) === slot) slots.delete(slotId);
        changed();
        await engine.deleteSession(sessionId).catch(() => undefined);
        await refresh();
        await drain();
        return;
      }
      if (slot.warning && answer?.run?.warning !== slot.warning && !warnedOldDaemon) {
        warnedOldDaemon = true;
        deps.warn(OLD_DAEMON_WARNING);
      }
      store.putCard(sessionId, {
        timerId: timer.id, name: timer.name, scheduleText: scheduleText(timer.schedule), runNumber: (timer.runCount ?? 0) + 1, firedAt: slot.firedAt,
      });
      changed();
      if (!live(slot)) return;
      // Watching starts before the prompt goes out, so no event of the turn is missed.
      watch(slot);
      await engine.prompt(sessionId, buildTimerSystemPrompt(timer.id, timer.name) + (payload.prompt ?? ""), `timer_${timer.id}_${slot.firedAt}`);
    } catch (error) {
      await finishRun(slot, "error", messageOf(error));
    }
  }

  async function finishRun(slot: RunningSlot, status: RunStatus, error?: string): Promise<void> {
    if (!live(slot)) return;
    slot.finishing = true;
    slot.unwatch?.();
    slot.unwatch = null;
    let summary: string | undefined;
    let usage = usageFrom(slot.lastStats);
    if (slot.sessionId) {
      summary = summaryFrom(await engine.recentMessages(slot.sessionId, 10).catch(() => []));
      if (!usage) usage = usageFrom((await engine.session(slot.sessionId).catch(() => null))?.stats);
    }
    const report: RunReport = {
      slotId: slot.slotId,
      ...(slot.sessionId ? { sessionId: slot.sessionId } : {}),
      status,
      source: slot.source ?? "auto",
      firedAt: slot.firedAt,
      finishedAt: clock.now(),
      ...(summary ? { summary } : {}),
      ...(usage ? { usage } : {}),
      ...(error ? { error } : {}),
      ...(slot.warning ? { warning: slot.warning } : {}),
    };
    try {
      await daemon.report(slot.timerId, report);
    } catch (failure) {
      keepPending(slot.timerId, report, failure);
    }
    store.putLastStatus(slot.timerId, status);
    if (slots.get(slot.slotId) === slot) slots.delete(slot.slotId);
    // The back-off is counted before anything is awaited, so no tick meanwhile starts the
    // failed timer again.
    let disable = 0;
    if (status === "completed") backoff.delete(slot.timerId);
    else if (status === "error") {
      const count = (backoff.get(slot.timerId)?.count ?? 0) + 1;
      if (count >= MAX_FAILURES) {
        backoff.delete(slot.timerId);
        disable = count;
      } else backoff.set(slot.timerId, { count, until: clock.now() + backoffMs(count) });
    }
    changed();
    await refresh();
    const name = timerById(slot.timerId)?.name ?? slot.name;
    const sessionId = slot.sessionId;
    const open = sessionId ? () => deps.openSession(sessionId) : undefined;
    if (status === "completed") show(translate("timer.toast.done", { name }), "success", open);
    else if (status === "aborted") show(translate("timer.toast.failed", { name, reason: translate("timer.toast.reasonAborted") }), "warning", open);
    else if (status === "error") show(translate("timer.toast.failed", { name, reason: error ?? "" }), "error", open);
    if (disable > 0) {
      await daemon.patch(slot.timerId, { enabled: false }).catch(() => undefined);
      await refresh();
      show(translate("timer.toast.autoDisabled", { name, count: disable }), "error");
    }
    await drain();
  }

  async function drain(): Promise<void> {
    while (slots.size < MAX_RUNNING && waiting.length > 0) {
      const [entry, ...rest] = waiting;
      waiting = rest;
      changed();
      const timer = timerById(entry!.timerId);
      if (!timer) continue;
      if (entry!.source === "manual") return startRun(timer, entry!.slotId, "manual");
      if (isDue(timer, clock.now())) return startRun(timer, slotIdFor(timer.id, timer.nextFireAt), entry!.source);
    }
  }

  /** Ends the runs whose session went idle (or away) unseen, and stops the ones the daemon
   * asks to kill; answers the timers that just finished. Runs of deleted timers are checked
   * too, so their slot does not stay taken until the page reloads. */
  async function checkRunningSlots(timers: readonly Timer[]): Promise<Set<string>> {
    const finished = new Set<string>();
    for (const slot of [...slots.values()]) {
      if (!live(slot) || !slot.sessionId) continue;
      const timer = timers.find((candidate) => candidate.id === slot.timerId);
      if (timer?.killRequestedSlotId === slot.slotId) {
        await engine.abort(slot.sessionId).catch(() => undefined);
        continue;
      }
      const state = await engine.session(slot.sessionId).catch(() => null);
      if (!state || state.state === "busy" || !live(slot)) continue;
      const status = finalStatusFrom(await engine.recentMessages(slot.sessionId, 5).catch(() => []));
      await finishRun(slot, status);
      finished.add(slot.timerId);
    }
    return finished;
  }

  /** Takes over the runs another leader left running: watched while busy, else finished. */
  async function adoptRunning(timers: readonly Timer[]): Promise<void> {
    for (const timer of timers) {
      const answer = await daemon.runs(timer.id, 5).catch(() => null);
      for (const run of answer?.runs ?? []) {
        if (run.status !== "running" || !run.sessionId || slots.has(run.slotId)) continue;
        const sessionId = run.sessionId;
        const state = await engine.session(sessionId).catch(() => null);
        if (!state || slots.has(run.slotId)) continue;
        const slot: RunningSlot = {
          slotId: run.slotId, timerId: timer.id, name: timer.name, sessionId, firedAt: run.firedAt, lastStats: state.stats ?? null, unwatch: null,
          source: run.source === "manual" ? "manual" : run.source === "catchup" ? "catchup" : "auto",
          ...(run.warning === "model_fallback" ? { warning: "model_fallback" as const } : {}),
          finishing: false,
        };
        slots.set(slot.slotId, slot);
        changed();
        if (state.state === "busy") watch(slot);
        else await finishRun(slot, finalStatusFrom(await engine.recentMessages(sessionId, 5).catch(() => [])));
      }
    }
  }

  async function resendPendingReports(): Promise<void> {
    const queued = pendingReports;
    pendingReports = [];
    for (const { timerId, report } of queued) {
      try {
        await daemon.report(timerId, report);
      } catch (error) {
        keepPending(timerId, report, error);
      }
    }
  }

  return {
    slots: slots as ReadonlyMap<string, RunningSlot>,
    get waiting(): readonly WaitEntry[] {
      return waiting;
    },
    startRun,
    drain,
    checkRunningSlots,
    adoptRunning,
    resendPendingReports,
    runsOrWaits: (timerId: string) => runs(timerId) || waits(timerId),
    inBackoff: (timerId: string) => (backoff.get(timerId)?.until ?? 0) > clock.now(),
    lastStatus: (timerId: string) => store.lastStatus(timerId),
    sessionCard: (sessionId: string) => store.card(sessionId),
    anyFailed: () => store.anyFailed(),
    pendingReportCount: () => pendingReports.length,
    setToast: (next: TimerToast | null) => void (toast = next),
    loadStored: () => store.load(),
    /** Forgets the running and waiting runs (the scheduler stops). */
    clear(): void {
      for (const slot of slots.values()) {
        slot.unwatch?.();
        slot.unwatch = null;
      }
      slots.clear();
      waiting = [];
    },
  };
}

export type RunBook = ReturnType<typeof createRunBook>;
