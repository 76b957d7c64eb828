// Seams of the home page to pieces that land after it: the marketplace's who-am-I and app updates
// and the timer scheduler's lists and counts. Until an owner fills one, the placeholder below
// stands in.
import { createSeam } from "../seams/seam";
import type { AppUpdateInfo, TimerInfo, TimerRun } from "./attention/types";
import type { Whoami } from "./state/homeStateEngine";

// ---- who is signed in to the marketplace ----

// Filled by the mini-apps' marketplace client; until then nobody is known.
export const whoamiSeam = createSeam<() => Promise<Whoami | null>>("fetchWhoami", "function", "the marketplace's who-am-I", async () => null);

// ---- marketplace app updates ----

export interface AppUpdateList {
  items: AppUpdateInfo[];
  /** False while the marketplace's update check has not answered. */
  known: boolean;
}

export const appUpdatesSeam = createSeam<(signal: AbortSignal) => Promise<AppUpdateList>>(
  "appUpdates",
  "function",
  "the marketplace's app updates",
  async () => ({ items: [], known: false }),
);

// ---- timers ----

export interface TimerCounts {
  pending: number;
  running: number;
  /** The last run of some timer ended in "error" or "aborted". */
  failed: boolean;
}

export interface HomeTimers {
  listTimers(signal: AbortSignal): Promise<TimerInfo[]>;
  /** The timer's latest runs (at most 20). */
  timerRuns(timerId: string, signal: AbortSignal): Promise<TimerRun[]>;
  /** The scheduler's counts (tracked). */
  counts(): TimerCounts;
}

// Until the scheduler lands there are no timers.
export const homeTimersSeam = createSeam<HomeTimers>("homeTimers", "functions", "the timer scheduler", {
  listTimers: async () => [],
  timerRuns: async () => [],
  counts: () => ({ pending: 0, running: 0, failed: false }),
});
