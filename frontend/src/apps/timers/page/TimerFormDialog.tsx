// The two-step timer form: step 1 picks recurring or countdown (new timers only), step 2 holds
// the schedule, prompt, model, thinking level and workspace. Errors stay in the form's error
// line and the form stays open.
import Clock from "lucide-solid/icons/clock";
import X from "lucide-solid/icons/x";
import { createMemo, createSignal, For, Match, onMount, Show, Switch, type JSX } from "solid-js";
import { findModel, homeSelection, type ModelRef } from "../../../conversation/homeModel";
import { ModelPicker } from "../../../conversation/pickers";
import { translate } from "../../../foundation/i18n";
import { Button, ModalDialog } from "../../../foundation/ui";
import {
  ALL_THINKING_LEVELS,
  clampMonthday,
  editTimerForm,
  FREQUENCIES,
  LOOPS,
  NAME_MAX,
  newTimerForm,
  submitTimerForm,
  type FormMode,
  type TimerFormValues,
} from "../timerForm";
import { thinkingLabel } from "../scheduleText";
import type { Timer } from "../timerTypes";
import { createTimer, updateTimer } from "../windowTimers";
import { timerWorkspacesSeam } from "./seams";
import { WorkspaceField } from "./WorkspaceField";

export interface TimerFormDialogProps {
  editing: Timer | null;
  onClose(): void;
}

const inputClass = "h-8 rounded-md border border-border bg-canvas px-2 text-sm text-fg";
const choiceClass = (active: boolean) =>
  `h-7 rounded-md px-2.5 text-xs ${active ? "bg-accent text-accent-fg" : "bg-panel-2 text-fg hover:bg-panel-3"}`;

function Field(props: { label: string; children: JSX.Element }): JSX.Element {
  return (
    <label class="flex flex-col gap-1 text-xs text-muted">
      {props.label}
      {props.children}
    </label>
  );
}

/** "本机（host）", with an empty "（）" left out. */
export function deviceLine(hostname: string): string {
  const self = translate("timer.form.device.self", { hostname }).replace(/\s*[（(]\s*[）)]/, "");
  return `${translate("timer.form.device")}：${self}`;
}

export function TimerFormDialog(props: TimerFormDialogProps): JSX.Element {
  const workspaces = () => timerWorkspacesSeam.get();
  const [form, setForm] = createSignal<TimerFormValues>(props.editing ? editTimerForm(props.editing) : newTimerForm(workspaces().current()));
  const [workspaceTouched, setWorkspaceTouched] = createSignal(false);
  const [thinkingChosen, setThinkingChosen] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  const [saving, setSaving] = createSignal(false);
  const update = (fields: Partial<TimerFormValues>) => setForm((current) => ({ ...current, ...fields }));

  onMount(() => {
    void homeSelection.loadModelCatalog();
  });
  // The current workspace may arrive after the form opened; an untouched new form follows it.
  const currentWorkspace = createMemo(() => workspaces().current());
  const workspaceValue = () => (!props.editing && !workspaceTouched() ? currentWorkspace() ?? form().workspace : form().workspace);

  const modelRef = (): ModelRef | null => {
    const value = form().model;
    const slash = value.indexOf("/");
    return slash > 0 ? { providerId: value.slice(0, slash), modelId: value.slice(slash + 1) } : null;
  };
  const modelLevels = () => findModel(homeSelection.models(), modelRef())?.capabilities?.reasoningLevels ?? [];
  const levels = () => (modelLevels().length > 0 ? modelLevels() : ALL_THINKING_LEVELS);

  const chooseModel = (choice: ModelRef) => {
    const model = findModel(homeSelection.models(), choice);
    const own = model?.capabilities?.reasoningLevels ?? [];
    update({ model: `${choice.providerId}/${choice.modelId}`, ...(thinkingChosen() ? {} : { thinking: own[own.length - 1] ?? "max" }) });
  };

  const pickMode = (mode: FormMode) => update({ mode, step: 2 });

  async function submit(): Promise<void> {
    setError(null);
    const answer = submitTimerForm({ ...form(), workspace: workspaceValue() }, props.editing);
    if ("error" in answer) return void setError(answer.error);
    setSaving(true);
    try {
      if (props.editing) await updateTimer(props.editing.id, answer.input);
      else await createTimer(answer.input);
      props.onClose();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setSaving(false);
    }
  }

  const title = () => translate(props.editing ? "timer.form.title.edit" : "timer.form.title.new");

  return (
    <ModalDialog
      label={title()}
      onClose={() => props.onClose()}
      overlayClass="backdrop-blur-sm"
      widthClass="tovu-timer-form w-[min(640px,calc(100vw-32px))] max-h-[calc(100vh-32px)] overflow-y-auto"
    >
      <header class="flex items-start gap-3">
        <span class="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-panel-2 text-accent">
          <Clock size={16} aria-hidden="true" />
        </span>
        <div class="min-w-0 flex-1">
          <h2 class="text-sm font-medium">{title()}</h2>
          <p class="text-xs text-muted">{translate("timer.form.warn")}</p>
        </div>
        <button type="button" class="rounded p-1 text-muted hover:bg-panel-2 hover:text-fg" aria-label={translate("common.close")} onClick={() => props.onClose()}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <Show
        when={form().step === 2}
        fallback={
          <div class="grid grid-cols-2 gap-3" data-testid="timer-form-step1">
            <button type="button" class="flex flex-col gap-1 rounded-lg border border-border p-3 text-left hover:bg-panel-2" onClick={() => pickMode("cron")}>
              <span class="text-sm font-medium">{translate("timer.form.mode.cron")}</span>
              <span class="text-xs text-muted">{translate("timer.form.mode.cronDesc")}</span>
            </button>
            <button type="button" class="flex flex-col gap-1 rounded-lg border border-border p-3 text-left hover:bg-panel-2" onClick={() => pickMode("countdown")}>
              <span class="text-sm font-medium">{translate("timer.form.mode.countdown")}</span>
              <span class="text-xs text-muted">{translate("timer.form.mode.countdownDesc")}</span>
            </button>
          </div>
        }
      >
        <div class="flex flex-col gap-3" data-testid="timer-form-step2">
          <Field label={translate("timer.form.name")}>
            <input
              class={inputClass}
              maxLength={NAME_MAX}
              placeholder={translate("timer.form.name.ph")}
              value={form().name}
              onInput={(event) => update({ name: event.currentTarget.value })}
            />
          </Field>
          <Switch>
            <Match when={form().mode === "cron"}>
              <div class="flex flex-col gap-1 text-xs text-muted">
                {translate("timer.form.frequency")}
                <div class="flex flex-wrap gap-1.5">
                  <For each={FREQUENCIES}>
                    {(entry) => (
                      <button type="button" class={choiceClass(form().frequency === entry.value)} aria-pressed={form().frequency === entry.value} onClick={() => update({ frequency: entry.value })}>
                        {translate(entry.key)}
                      </button>
                    )}
                  </For>
                </div>
              </div>
              <Show when={form().frequency === "week"}>
                <div class="flex flex-wrap gap-1.5" role="group" aria-label={translate("timer.form.freq.weekly")}>
                  <For each={[1, 2, 3, 4, 5, 6, 7]}>
                    {(day) => (
                      <button type="button" class={choiceClass(form().weekday === day)} aria-pressed={form().weekday === day} onClick={() => update({ weekday: day })}>
                        {translate(`timer.form.weekday.${day}`)}
                      </button>
                    )}
                  </For>
                </div>
              </Show>
              <Show when={form().frequency === "month"}>
                <Field label={translate("timer.form.monthday")}>
                  <div class="flex items-center gap-2">
                    <input
                      class={`${inputClass} w-20`}
                      type="number"
                      min="1"
                      max="31"
                      value={form().monthday}
                      onChange={(event) => {
                        const day = clampMonthday(event.currentTarget.value);
                        event.currentTarget.value = String(day);
                        update({ monthday: day });
                      }}
                    />
                    <span>{translate("timer.form.monthdayNote")}</span>
                  </div>
                </Field>
              </Show>
              <Show when={form().frequency === "week" || form().frequency === "month"}>
                <Field label={translate("timer.form.time")}>
                  <input class={`${inputClass} w-28`} type="time" value={form().time} onInput={(event) => update({ time: event.currentTarget.value || "08:00" })} />
                </Field>
              </Show>
            </Match>
            <Match when={form().mode === "countdown"}>
              <Field label={translate("timer.form.duration")}>
                <div class="flex items-center gap-2">
                  <input class={`${inputClass} w-24`} inputMode="numeric" value={form().duration} onInput={(event) => update({ duration: event.currentTarget.value })} />
                  <span>{translate("timer.form.durationMin")}</span>
                </div>
              </Field>
              <div class="flex flex-wrap items-center gap-1.5">
                <For each={LOOPS}>
                  {(loop) => (
                    <button type="button" class={choiceClass(form().loop === loop)} aria-pressed={form().loop === loop} onClick={() => update({ loop })}>
                      {translate(`timer.form.loop.${loop}`)}
                    </button>
                  )}
                </For>
                <Show when={form().loop === "repeatN"}>
                  <input
                    class={`${inputClass} w-20`}
                    inputMode="numeric"
                    aria-label={translate("timer.form.loop.repeatN")}
                    value={form().repeat}
                    onInput={(event) => update({ repeat: event.currentTarget.value })}
                  />
                </Show>
              </div>
            </Match>
          </Switch>
          <Field label={translate("timer.form.prompt")}>
            <textarea
              class="min-h-24 rounded-md border border-border bg-canvas px-2 py-1.5 text-sm text-fg"
              placeholder={translate("timer.form.prompt.ph")}
              value={form().prompt}
              onInput={(event) => update({ prompt: event.currentTarget.value })}
            />
          </Field>
          <div class="flex flex-wrap items-end gap-3">
            <div class="flex min-w-0 flex-1 flex-col gap-1 text-xs text-muted">
              {translate("timer.form.model")}
              <ModelPicker
                models={homeSelection.models()}
                providers={homeSelection.providers()}
                value={modelRef()}
                onChange={chooseModel}
                triggerVariant="form"
                placeholder={translate("timer.form.model")}
              />
            </div>
            <Field label={translate("timer.form.thinking")}>
              <select
                class={inputClass}
                data-testid="timer-form-thinking"
                value={form().thinking}
                onChange={(event) => {
                  setThinkingChosen(true);
                  update({ thinking: event.currentTarget.value });
                }}
              >
                <For each={[...levels()]}>{(level) => <option value={level}>{thinkingLabel(level)}</option>}</For>
                <Show when={!levels().includes(form().thinking)}>
                  <option value={form().thinking}>{thinkingLabel(form().thinking)}</option>
                </Show>
              </select>
            </Field>
          </div>
          <WorkspaceField
            value={workspaceValue()}
            current={currentWorkspace()}
            recents={workspaces().recents()}
            onChange={(value) => {
              setWorkspaceTouched(true);
              update({ workspace: value });
            }}
          />
          <p class="text-xs text-muted">{deviceLine(props.editing?.deviceName ?? "")}</p>
          <Show when={!props.editing} fallback={<p class="text-xs text-muted">{translate("timer.form.rescheduleNote")}</p>}>
            <p class="rounded-md bg-warning/10 px-2 py-1.5 text-xs text-warning">{translate("timer.form.warn")}</p>
            <label class="flex items-center gap-2 text-xs">
              <input type="checkbox" checked={form().acknowledged} onChange={(event) => update({ acknowledged: event.currentTarget.checked })} />
              {translate("timer.form.ack")}
            </label>
          </Show>
          <Show when={error()}>
            <p class="text-xs text-danger" role="alert" data-testid="timer-form-error">{error()}</p>
          </Show>
          <div class="flex items-center gap-2">
            <Show when={!props.editing}>
              <Button variant="ghost" onClick={() => update({ step: 1 })}>
                {"← " + translate("timer.form.back")}
              </Button>
            </Show>
            <Button variant="primary" class="ml-auto" disabled={saving()} onClick={() => void submit()}>
              {translate(props.editing ? "timer.form.save" : "timer.form.submit")}
            </Button>
          </div>
        </div>
      </Show>
    </ModalDialog>
  );
}
