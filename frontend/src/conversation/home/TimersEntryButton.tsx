// The home page's way to the timers: pending count, a green icon while a timer runs, red when a
// timer's last run failed.
import { useNavigate } from "@solidjs/router";
import AlarmClock from "lucide-solid/icons/alarm-clock";
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { homeTimersSeam } from "./seams";

export function TimersEntryButton(): JSX.Element {
  const navigate = useNavigate();
  const counts = () => homeTimersSeam.get().counts();
  const tone = () => (counts().running > 0 ? "running" : counts().failed ? "failed" : "idle");
  const summary = () =>
    counts().running > 0
      ? translate("timer.entry.summary", { pending: counts().pending, running: counts().running })
      : translate("timer.entry.summaryIdle", { pending: counts().pending });
  return (
    <button type="button" class="tovu-timers-entry" data-tone={tone()} aria-label={translate("timer.entry.aria")} title={summary()} onClick={() => navigate("/timers")}>
      <AlarmClock size={14} aria-hidden="true" class="tovu-timers-entry-icon" />
      <span>{summary()}</span>
      <Show when={counts().pending > 0}>
        <span class="tovu-timers-entry-badge">{counts().pending}</span>
      </Show>
    </button>
  );
}
