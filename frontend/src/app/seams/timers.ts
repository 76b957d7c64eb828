// The timers: the frame starts the window's scheduler, the home page reads its counts and lists,
// and the session page shows the card of a session a timer started.
import { anyTimerFailed, enabledTimerCount, runningTimerCount, startTimerScheduler, timerSessionCard, timersApi } from "../../apps/timers";
import { homeTimersSeam } from "../../conversation/home/seams";
import { timerSessionCardSeam } from "../../conversation/seams";
import { frameServicesSeam } from "../../workspace/seams";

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
