// The body of the timers page: the list in its four states, the timer form and the run detail
// panel. Runs are fetched per timer whenever the list's signature changes; answers of an older
// fetch are dropped.
import { useNavigate } from "@solidjs/router";
import Clock from "lucide-solid/icons/clock";
import Plus from "lucide-solid/icons/plus";
import { createEffect, createMemo, createSignal, For, Match, on, onCleanup, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n";
import { Button } from "../../../foundation/ui";
import { timersApi } from "../timersApi";
import type { Timer, TimerRun } from "../timerTypes";
import { refreshTimers, timersList, timersLoadState } from "../windowTimers";
import { openRunSession } from "./openRunSession";
import { RunDetailPanel } from "./RunDetailPanel";
import { TimerCard } from "./TimerCard";
import { TimerFormDialog } from "./TimerFormDialog";

const listSignature = (timers: readonly Timer[]) => timers.map((timer) => `${timer.id}:${timer.runCount ?? 0}:${timer.updatedAt ?? 0}`).join("|");

export function TimersBody(): JSX.Element {
  const navigate = useNavigate();
  const [runsByTimer, setRunsByTimer] = createSignal<Record<string, TimerRun[]>>({});
  const [selected, setSelected] = createSignal<{ timerId: string; run: TimerRun } | null>(null);
  const [form, setForm] = createSignal<{ open: boolean; editing: Timer | null }>({ open: false, editing: null });
  const [now, setNow] = createSignal(Date.now());
  const clock = setInterval(() => setNow(Date.now()), 30_000);
  onCleanup(() => clearInterval(clock));

  let fetchSeq = 0;
  async function fetchAllRuns(): Promise<void> {
    const seq = ++fetchSeq;
    const timers = timersList();
    const lists = await Promise.all(
      timers.map((timer) =>
        timersApi.runs(timer.id, 20).then(
          (answer) => (Array.isArray(answer?.runs) ? answer.runs : []),
          () => [] as TimerRun[],
        ),
      ),
    );
    if (seq !== fetchSeq) return;
    setRunsByTimer(Object.fromEntries(timers.map((timer, index) => [timer.id, lists[index] ?? []])));
  }

  const signature = createMemo(() => (timersLoadState() === "ready" ? listSignature(timersList()) : null));
  createEffect(on(signature, (value) => void (value !== null && fetchAllRuns())));
  void refreshTimers();

  // The panel follows the fresh copy of the selected run once its timer's runs are fetched again.
  const selectedRun = createMemo(() => {
    const current = selected();
    if (!current) return null;
    const fresh = runsByTimer()[current.timerId]?.find((run) => run.slotId === current.run.slotId);
    const timer = timersList().find((candidate) => candidate.id === current.timerId);
    return { run: fresh ?? current.run, timerName: timer?.name ?? "" };
  });

  const closeForm = () => {
    setForm({ open: false, editing: null });
    void refreshTimers().then(fetchAllRuns);
  };
  const openSession = (sessionId: string) => openRunSession(navigate, sessionId);
  const newTimer = () => setForm({ open: true, editing: null });

  return (
    <div class="tovu-timers-body flex min-h-0 flex-1 flex-col gap-3">
      <div class="flex justify-end">
        <Button variant="primary" onClick={newTimer}>
          <Plus size={14} aria-hidden="true" />
          {translate("timer.list.new")}
        </Button>
      </div>
      <div class="min-h-0 flex-1 overflow-y-auto pb-4" data-testid="timers-list">
        <Switch>
          <Match when={timersLoadState() === "error"}>
            <div class="flex flex-col items-center gap-3 py-12 text-sm text-muted" role="alert">
              <p>{translate("timer.list.error")}</p>
              <Button onClick={() => void refreshTimers()}>{translate("common.retry")}</Button>
            </div>
          </Match>
          <Match when={timersLoadState() !== "ready"}>
            <div class="flex flex-col gap-3" aria-busy="true">
              <For each={[0, 1, 2]}>{() => <div class="h-28 animate-pulse rounded-lg bg-panel-2" />}</For>
            </div>
          </Match>
          <Match when={timersList().length === 0}>
            <div class="flex flex-col items-center gap-2 py-12 text-center">
              <Clock size={28} class="text-muted" aria-hidden="true" />
              <p class="text-sm font-medium">{translate("timer.list.empty.title")}</p>
              <p class="text-xs text-muted">{translate("timer.list.empty.desc")}</p>
              <Button variant="primary" onClick={newTimer}>
                {translate("timer.list.empty.action")}
              </Button>
            </div>
          </Match>
          <Match when={true}>
            <div class="flex flex-col gap-3">
              <For each={timersList()}>
                {(timer) => (
                  <TimerCard
                    timer={timer}
                    runs={runsByTimer()[timer.id] ?? []}
                    now={now()}
                    selectedSlot={selected()?.timerId === timer.id ? selected()!.run.slotId : null}
                    onSelect={(run) => setSelected({ timerId: timer.id, run })}
                    onEdit={() => setForm({ open: true, editing: timer })}
                    onOpenSession={openSession}
                  />
                )}
              </For>
            </div>
          </Match>
        </Switch>
      </div>
      <Show when={form().open}>
        <TimerFormDialog editing={form().editing} onClose={closeForm} />
      </Show>
      <Show when={selectedRun()}>
        {(detail) => <RunDetailPanel run={detail().run} timerName={detail().timerName} now={now()} onClose={() => setSelected(null)} onOpenSession={openSession} />}
      </Show>
    </div>
  );
}
