// The window's one timer scheduler and the reactive reads the pages use. Every read tracks one
// version signal, bumped whenever the scheduler changes what it shows.
import { createSignal } from "solid-js";
import { translate } from "../../foundation/i18n";
import { agentTimerEngine } from "./agentTimerEngine";
import type { SchedulerClock, TimerToast, WindowHandlers } from "./schedulerDeps";
import { createTimerScheduler, type TimerScheduler } from "./timerScheduler";
import { timersApi } from "./timersApi";
import { LEADER_KEY } from "./lease";
import { LAST_STATUS_KEY, SESSION_CARDS_KEY } from "./timerStore";
import type { Timer } from "./timerTypes";

const browserClock: SchedulerClock = {
  now: () => Date.now(),
  monotonic: () => performance.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setRepeating: (fn, ms) => setInterval(fn, ms),
  clearRepeating: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

/** Ticks when the page shows again or the window gets focus, takes over at once when the
 * leader gives the lease up, follows the leader's stored statuses and cards, and lets go when
 * the page goes away. */
function browserWindowEvents(handlers: WindowHandlers): () => void {
  const onVisibility = () => {
    if (document.visibilityState === "visible") handlers.visible();
  };
  const onStorage = (event: StorageEvent) => {
    if (event.key === LEADER_KEY && event.newValue === null) handlers.leaseReleased();
    else if (event.key === LAST_STATUS_KEY || event.key === SESSION_CARDS_KEY) handlers.storedChanged();
  };
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("focus", handlers.focus);
  window.addEventListener("storage", onStorage);
  window.addEventListener("pagehide", handlers.pageHide);
  return () => {
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("focus", handlers.focus);
    window.removeEventListener("storage", onStorage);
    window.removeEventListener("pagehide", handlers.pageHide);
  };
}

const [version, bump] = createSignal(0, { equals: false });

const scheduler: TimerScheduler = createTimerScheduler({
  clock: browserClock,
  storage: localStorage,
  daemon: timersApi,
  engine: agentTimerEngine(),
  translate: (key, values) => translate(key, values),
  windowEvents: browserWindowEvents,
  openSession: (sessionId) => window.dispatchEvent(new CustomEvent("zuvi:open-session", { detail: sessionId })),
  warn: (text) => console.warn(text),
  requestId: () => crypto.randomUUID(),
  onChange: () => bump(0),
});

const tracked = <T>(read: () => T) => (): T => (version(), read());

/** Starts the window's scheduler with the toast every timer toast goes to; answers its stop. */
export function startTimerScheduler(toast?: TimerToast): () => void {
  if (toast) scheduler.registerToast(toast);
  scheduler.start();
  return stopTimerScheduler;
}
export const stopTimerScheduler = (): void => scheduler.stop();
export const registerTimersToast = (toast: TimerToast | null): void => scheduler.registerToast(toast);
export const refreshTimers = (): Promise<void> => scheduler.refreshTimers();

export const timersList = tracked(() => scheduler.timers());
export const timersLoadState = tracked(() => scheduler.loadState());
export const runningSlots = tracked(() => scheduler.runningSlots());
export const runningTimerCount = tracked(() => scheduler.runningSlots().size);
export const enabledTimerCount = tracked(() => scheduler.timers().filter((timer) => timer.enabled).length);
export const nextUpcomingTimer = tracked((): Timer | null =>
  scheduler.timers().reduce<Timer | null>((best, timer) => (timer.enabled && (!best || timer.nextFireAt < best.nextFireAt) ? timer : best), null),
);
export const timerLastStatus = (timerId: string) => (version(), scheduler.lastStatus(timerId));
export const anyTimerFailed = tracked(() => scheduler.anyFailed());
export const timerSessionCard = (sessionId: string) => (version(), scheduler.sessionCard(sessionId));
export const catchupQueue = tracked(() => scheduler.catchupQueue());

export const catchupRun = (timer: Timer | string) => scheduler.catchupRun(timer);
export const catchupSkip = (timer: Timer | string) => scheduler.catchupSkip(timer);
export const catchupRunAll = () => scheduler.catchupRunAll();
export const catchupSkipAll = () => scheduler.catchupSkipAll();
export const runTimerNow = (id: string) => scheduler.runTimerNow(id);
export const startTimer = (id: string) => scheduler.startTimer(id);
export const stopTimer = (id: string) => scheduler.stopTimer(id);
export const createTimer = (input: Parameters<TimerScheduler["createTimer"]>[0]) => scheduler.createTimer(input);
export const updateTimer = (id: string, fields: Partial<Timer>) => scheduler.updateTimer(id, fields);
export const deleteTimer = (id: string) => scheduler.deleteTimer(id);
