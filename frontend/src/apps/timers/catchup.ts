// The catch-up queue: timers that came due while no window led, offered to the user instead of
// being run blindly. Running one starts it as "catchup"; skipping one reports the missed slot
// as skipped.
import type { RunBook } from "./runBook";
import type { SchedulerDeps } from "./schedulerDeps";
import { slotIdFor } from "./timerRules";
import type { Timer } from "./timerTypes";

export interface CatchupOps {
  catchupQueue(): readonly Timer[];
  catchupRun(timer: Timer | string): Promise<void>;
  catchupSkip(timer: Timer | string): Promise<void>;
  catchupRunAll(): Promise<void>;
  catchupSkipAll(): Promise<void>;
}

export function catchupOps(options: {
  deps: SchedulerDeps;
  book: RunBook;
  refresh(): Promise<void>;
  timerById(id: string): Timer | undefined;
  changed(): void;
}) {
  const { deps, book, refresh, changed } = options;
  let queue: Timer[] = [];

  /** Removes the timer from the queue; answers its queued record, or none. */
  function take(timer: Timer | string): Timer | undefined {
    const id = typeof timer === "string" ? timer : timer.id;
    const queued = queue.find((candidate) => candidate.id === id);
    if (!queued) return undefined;
    queue = queue.filter((candidate) => candidate.id !== id);
    changed();
    return options.timerById(id) ?? queued;
  }

  const ops: CatchupOps = {
    catchupQueue: () => queue,
    async catchupRun(timer) {
      const taken = take(timer);
      if (taken) await book.startRun(taken, slotIdFor(taken.id, taken.nextFireAt), "catchup");
    },
    async catchupSkip(timer) {
      const taken = take(timer);
      if (!taken) return;
      const slotId = slotIdFor(taken.id, taken.nextFireAt);
      await deps.daemon.report(taken.id, { slotId, status: "skipped", source: "catchup", firedAt: taken.nextFireAt }).catch(() => undefined);
      await refresh();
    },
    async catchupRunAll() {
      for (const timer of [...queue]) await ops.catchupRun(timer);
    },
    async catchupSkipAll() {
      for (const timer of [...queue]) await ops.catchupSkip(timer);
    },
  };

  return {
    ops,
    offer(timer: Timer): void {
      if (queue.some((queued) => queued.id === timer.id)) return;
      queue = [...queue, timer];
      changed();
    },
    holds: (timerId: string) => queue.some((queued) => queued.id === timerId),
    clear(): void {
      queue = [];
    },
  };
}
