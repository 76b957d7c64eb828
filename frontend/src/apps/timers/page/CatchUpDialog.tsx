// Timers that came due while the app was closed: each can be run now or skipped, or all at once.
// Shown while the scheduler's catch-up queue holds any.
import { For, Show, type JSX } from "solid-js";
import { currentLanguage, translate } from "../../../foundation/i18n";
import { Button, ModalDialog } from "../../../foundation/ui";
import { formatRelativeTime } from "../../../workspace/sessions/relativeTime";
import { scheduleText } from "../scheduleText";
import { catchupQueue, catchupRun, catchupRunAll, catchupSkip, catchupSkipAll } from "../windowTimers";

export function TimersCatchUpDialog(): JSX.Element {
  const title = () => translate("timer.catchup.title", { count: catchupQueue().length });
  // The queue stays until the user chooses; Escape or the backdrop only defers to the next load.
  return (
    <Show when={catchupQueue().length > 0}>
      <ModalDialog label={title()} onClose={() => {}} overlayClass="backdrop-blur-sm" widthClass="tovu-timers-catchup w-[min(640px,calc(100vw-32px))] max-h-[calc(100vh-32px)]">
        <h2 class="text-sm font-medium">{title()}</h2>
        <ul class="flex min-h-0 flex-col gap-2 overflow-y-auto">
          <For each={catchupQueue()}>
            {(timer) => (
              <li class="flex items-center gap-3 rounded-md bg-panel-2 px-3 py-2" data-timer-id={timer.id}>
                <div class="min-w-0 flex-1">
                  <p class="truncate text-sm">{timer.name}</p>
                  <p class="truncate text-xs text-muted">
                    {scheduleText(timer.schedule, timer.loopRemaining)} · {translate("timer.catchup.dueAt", { time: formatRelativeTime(timer.nextFireAt, Date.now(), currentLanguage()) })}
                  </p>
                </div>
                <Button variant="primary" onClick={() => void catchupRun(timer)}>
                  {translate("timer.catchup.run")}
                </Button>
                <Button variant="ghost" onClick={() => void catchupSkip(timer)}>
                  {translate("timer.catchup.skip")}
                </Button>
              </li>
            )}
          </For>
        </ul>
        <p class="text-xs text-muted">{translate("timer.catchup.hint")}</p>
        <div class="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => void catchupSkipAll()}>
            {translate("timer.catchup.skipAll")}
          </Button>
          <Button variant="primary" onClick={() => void catchupRunAll()}>
            {translate("timer.catchup.runAll")}
          </Button>
        </div>
      </ModalDialog>
    </Show>
  );
}
