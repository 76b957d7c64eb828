// One timer's card: its state, schedule and model, the week's cost, the last failure, its recent
// runs and its actions. Action failures show nothing here (the scheduler toasts what matters);
// the busy state ends either way.
import MoreHorizontal from "lucide-solid/icons/ellipsis";
import { createEffect, createMemo, createSignal, For, on, Show, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n";
import { Button, ConfirmDialog } from "../../../foundation/ui";
import { compactCount, dotClass, nextFireText, runLine, runStatusColour, scheduleText, thinkingLabel, weekTokens } from "../scheduleText";
import type { Timer, TimerRun } from "../timerTypes";
import { deleteTimer, runningSlots, runTimerNow, startTimer, stopTimer, timerLastStatus } from "../windowTimers";

export interface TimerCardProps {
  timer: Timer;
  runs: readonly TimerRun[];
  now: number;
  selectedSlot: string | null;
  onSelect(run: TimerRun): void;
  onEdit(): void;
  onOpenSession(sessionId: string): void;
}

const FAILED = new Set(["error", "aborted"]);
/** Within this distance of the bottom the runs box follows new runs. */
const STICK_PX = 24;

const byFireTime = (a: TimerRun, b: TimerRun) => a.firedAt - b.firedAt || (a.slotId < b.slotId ? -1 : a.slotId > b.slotId ? 1 : 0);

export function TimerCard(props: TimerCardProps): JSX.Element {
  const [busy, setBusy] = createSignal(false);
  const [menuOpen, setMenuOpen] = createSignal(false);
  const [confirmDelete, setConfirmDelete] = createSignal(false);
  const running = () => [...runningSlots().values()].some((slot) => slot.timerId === props.timer.id);
  const lastStatus = () => timerLastStatus(props.timer.id);
  const failed = () => FAILED.has(lastStatus() ?? "");
  const orderedRuns = createMemo(() => [...props.runs].sort(byFireTime));
  const tokens = () => weekTokens(props.runs, props.now);
  const lastFailure = () => {
    const run = props.runs.find((candidate) => FAILED.has(candidate.status));
    return run ? run.error || run.status : lastStatus() ?? "";
  };

  async function act(action: () => Promise<unknown>): Promise<void> {
    setBusy(true);
    try {
      await action();
    } catch {
      // The card shows nothing; the list refresh tells the outcome.
    } finally {
      setBusy(false);
    }
  }

  let box: HTMLDivElement | undefined;
  let pinned = true;
  createEffect(
    on(orderedRuns, () => {
      if (box && pinned) box.scrollTop = box.scrollHeight;
    }),
  );

  const statusDot = () => (running() ? "bg-success animate-pulse" : failed() ? "bg-danger" : "bg-muted");
  const headline = () => {
    const parts = [scheduleText(props.timer.schedule, props.timer.loopRemaining)];
    if (props.timer.enabled) parts.push(translate("timer.card.nextFire", { time: nextFireText(props.timer.nextFireAt, props.now) }));
    parts.push(translate("timer.card.selfDevice"));
    return parts.join(" · ");
  };
  const modelLine = () =>
    [
      props.timer.payload?.modelId ?? "",
      translate("timer.card.thinking", { level: thinkingLabel(props.timer.payload?.thinkingLevel ?? "max") }),
      translate("timer.card.ranTimes", { count: props.timer.runCount ?? 0 }),
    ]
      .filter(Boolean)
      .join(" · ");

  return (
    <article
      class="tovu-timer-card flex flex-col gap-2 rounded-lg border border-border bg-panel p-3"
      classList={{ "opacity-50": !props.timer.enabled }}
      data-timer-id={props.timer.id}
      aria-label={props.timer.name}
    >
      <header class="flex items-center gap-2">
        <span class={`h-2 w-2 shrink-0 rounded-full ${statusDot()}`} data-testid="timer-status-dot" />
        <h3 class="min-w-0 truncate text-sm font-medium">{props.timer.name}</h3>
        <span class="rounded bg-panel-2 px-1.5 py-0.5 text-[11px] text-muted">
          {translate(props.timer.enabled ? "timer.card.enabled" : "timer.card.disabled")}
        </span>
        <Show when={props.timer.createdBy === "agent"}>
          <span class="rounded bg-accent/15 px-1.5 py-0.5 text-[11px] text-accent">{translate("timer.card.aiCreated")}</span>
        </Show>
      </header>
      <p class="text-xs text-muted" data-testid="timer-schedule">{headline()}</p>
      <p class="text-xs text-muted">{modelLine()}</p>
      <p class="text-xs text-muted" data-testid="timer-week">
        {tokens() === null ? translate("timer.card.noRuns") : translate("timer.card.weekCost", { tokens: compactCount(tokens()!) })}
      </p>
      <Show when={failed()}>
        <p class="text-xs text-danger">{translate("timer.card.lastError", { reason: lastFailure() })}</p>
      </Show>
      <Show when={orderedRuns().length > 0}>
        <div
          ref={box}
          class="flex max-h-40 flex-col overflow-y-auto rounded-md bg-panel-2/60 py-1"
          data-testid="timer-runs"
          onScroll={(event) => {
            const el = event.currentTarget;
            pinned = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_PX;
          }}
        >
          <For each={orderedRuns()}>
            {(run) => (
              <div
                role="button"
                tabIndex={0}
                class="flex items-center gap-2 px-2 py-1 text-xs hover:bg-panel-2"
                classList={{ "bg-panel-2": props.selectedSlot === run.slotId }}
                data-run-slot={run.slotId}
                onClick={() => props.onSelect(run)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") props.onSelect(run);
                }}
              >
                <span class={`h-1.5 w-1.5 shrink-0 rounded-full ${dotClass(runStatusColour(run.status))}`} />
                <span class="min-w-0 flex-1 truncate">{run.summary || run.error || "—"}</span>
                <span class="shrink-0 text-muted">{runLine(run, props.now)}</span>
                <Show when={run.sessionId}>
                  <button
                    type="button"
                    class="shrink-0 text-accent hover:underline"
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onOpenSession(run.sessionId!);
                    }}
                  >
                    {translate("timer.run.openSession")}
                  </button>
                </Show>
              </div>
            )}
          </For>
        </div>
      </Show>
      <footer class="flex items-center gap-2">
        <Button disabled={running() || busy()} onClick={() => void act(() => runTimerNow(props.timer.id))}>
          {translate(running() ? "timer.card.running" : "timer.card.runNow")}
        </Button>
        <Button variant="ghost" onClick={() => props.onEdit()}>
          {translate("timer.card.edit")}
        </Button>
        <Show
          when={props.timer.enabled}
          fallback={
            <Button variant="ghost" disabled={busy()} onClick={() => void act(() => startTimer(props.timer.id))}>
              {translate("timer.card.resume")}
            </Button>
          }
        >
          <Button variant="ghost" disabled={busy()} title={translate("timer.confirm.stop")} onClick={() => void act(() => stopTimer(props.timer.id))}>
            {translate("timer.card.stop")}
          </Button>
        </Show>
        <div class="relative ml-auto">
          <Button variant="ghost" aria-label={translate("timer.card.more")} aria-expanded={menuOpen()} onClick={() => setMenuOpen(!menuOpen())}>
            <MoreHorizontal size={14} aria-hidden="true" />
          </Button>
          <Show when={menuOpen()}>
            <div class="absolute bottom-full right-0 z-10 mb-1 min-w-28 rounded-md border border-border bg-elevated p-1 shadow-lg" role="menu">
              <button
                type="button"
                role="menuitem"
                class="w-full rounded px-2 py-1 text-left text-xs text-danger hover:bg-panel-2"
                onClick={() => {
                  setMenuOpen(false);
                  setConfirmDelete(true);
                }}
              >
                {translate("timer.card.delete")}
              </button>
            </div>
          </Show>
        </div>
      </footer>
      <Show when={confirmDelete()}>
        <ConfirmDialog
          title={translate("timer.card.delete")}
          overlayClass="backdrop-blur-sm"
          message={
            <>
              {translate("timer.confirm.delete")}
              <br />「{props.timer.name}」
            </>
          }
          confirmLabel={translate("timer.card.delete")}
          onConfirm={() => void act(() => deleteTimer(props.timer.id))}
          onClose={() => setConfirmDelete(false)}
        />
      </Show>
    </article>
  );
}
