// The timers: the frame starts the window's scheduler and mounts the catch-up dialog, the router
// shows the timers page, the home page reads the counts and lists, and the session page shows the
// card of a session a timer started.
import { anyTimerFailed, enabledTimerCount, runningTimerCount, startTimerScheduler, timerSessionCard, timersApi } from "../../apps/timers";
import { lazy } from "solid-js";
import { TimersCatchUpDialog, timerWorkspacesSeam } from "../../apps/timers/page";
import { homeTimersSeam } from "../../conversation/home/seams";
import { timerSessionCardSeam, workspaceStoreSeam } from "../../conversation/seams";
import { frameServicesSeam, globalOverlaySeams, timersPageSeam } from "../../workspace/seams";

// The page is a chunk of its own, loaded on the first visit.
timersPageSeam.fill(lazy(() => import("../../apps/timers/page/TimersPage")));
globalOverlaySeams.TimersCatchUpDialog.fill(TimersCatchUpDialog);
timerWorkspacesSeam.fill({
  current: () => workspaceStoreSeam.get().current(),
  recents: () => workspaceStoreSeam.get().recents(),
});

frameServicesSeam.fill({ ...frameServicesSeam.get(), startTimerScheduler: (toast) => startTimerScheduler(toast) });

homeTimersSeam.fill({
  async listTimers(signal) {
    const answer = await timersApi.list(undefined, { signal });
    return (answer?.timers ?? []).map((timer) => ({
      id: timer.id,
      name: timer.name,
      ...(typeof timer.updatedAt === "number" ? { updatedAt: timer.updatedAt } : {}),
      ...(typeof timer.createdAt === "number" ? { createdAt: timer.createdAt } : {}),
    }));
  },
  async timerRuns(timerId, signal) {
    const answer = await timersApi.runs(timerId, 20, { signal });
    return (answer?.runs ?? []).map((run) => ({
      id: run.id ?? run.slotId,
      status: run.status,
      firedAt: run.firedAt,
      finishedAt: run.finishedAt ?? null,
      summary: run.summary ?? null,
      error: run.error ?? null,
      sessionId: run.sessionId ?? null,
    }));
  },
  counts: () => ({ pending: enabledTimerCount(), running: runningTimerCount(), failed: anyTimerFailed() }),
});

timerSessionCardSeam.fill((sessionId) => {
  const card = timerSessionCard(sessionId);
  return card ? { timerId: card.timerId, name: card.name, schedule: card.scheduleText, run: card.runNumber } : null;
});
