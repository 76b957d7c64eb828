// The card of a question request in the transcript: the ask form, a yes/no confirm, a selection
// (single, or multi through the selection drive) or a text input; once resolved, a summary line.
import { createMemo, createSignal, For, Match, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { Button, showToast } from "../../foundation/ui";
import type { InteractionRecord, Resolution } from "../session/records";
import { findDoneOption } from "../session/interactionWriters";
import { AskForm } from "./AskForm";
import type { PatternChecker } from "./patternCheck";
import { normalizeForCard } from "./questions";

export interface QuestionCardStore {
  useInteraction(requestId: string): InteractionRecord | undefined;
  resolveQuestion(requestId: string, answer: unknown): Promise<void>;
  resolveQuestionMulti(requestId: string, selections: string[], doneLabel: string): Promise<void>;
}

export interface QuestionCardProps {
  store: QuestionCardStore;
  requestId: string;
  /** Shown in a question group: no frame of its own. */
  grouped?: boolean;
  patternChecker?: PatternChecker;
}

/** The request title without the engine's "(n selected) " lead and " (a/b)" counter. */
export function cleanQuestionTitle(title: unknown): string {
  return typeof title === "string" ? title.replace(/^\(\d+ selected\)\s/, "").replace(/ \(\d+\/\d+\)$/, "") : "";
}

const asStrings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

function optionLabels(request: Record<string, unknown>): string[] {
  const options = Array.isArray(request.options) ? request.options : [];
  return options
    .map((option) => (typeof option === "string" ? option : typeof option === "object" && option !== null ? (option as { label?: unknown }).label : null))
    .filter((label): label is string => typeof label === "string");
}

function answerText(answer: unknown): string {
  if (Array.isArray(answer)) return answer.length === 0 ? translate("session.question.noneSelected") : answer.join("、");
  if (typeof answer === "object" && answer !== null && Array.isArray((answer as { answers?: unknown }).answers)) {
    return ((answer as { answers: Array<Record<string, unknown>> }).answers)
      .map((item) => {
        const parts = [...asStrings(item.selectedOptions), ...(typeof item.customInput === "string" && item.customInput !== "" ? [item.customInput] : [])];
        return `${String(item.id)}: ${parts.join("、")}`;
      })
      .join("\n");
  }
  return typeof answer === "string" ? answer : answer === undefined || answer === null ? "" : JSON.stringify(answer);
}

function ResolvedSummary(props: { resolution: Resolution }): JSX.Element {
  const status = () => {
    const resolution = props.resolution;
    if ("invalidated" in resolution) return translate("session.question.invalidated");
    if ("answer" in resolution && resolution.selectionPending) return translate("session.question.selectionSubmitted");
    if ("answer" in resolution && resolution.answer === null) return translate("session.question.cancelled");
    return translate("session.question.answered");
  };
  const answer = () => ("answer" in props.resolution && props.resolution.answer !== null ? answerText(props.resolution.answer) : "");
  return (
    <div class="tovu-question-resolved flex flex-col gap-1 text-sm">
      <div class="text-xs text-muted" data-status>{status()}</div>
      <Show when={answer() !== ""}><div class="whitespace-pre-wrap">{answer()}</div></Show>
    </div>
  );
}

export function QuestionCard(props: QuestionCardProps): JSX.Element {
  const interaction = createMemo(() => props.store.useInteraction(props.requestId), undefined, { equals: false });
  const request = () => interaction()?.request ?? {};
  const resolved = () => interaction()?.resolved;
  const [busy, setBusy] = createSignal(false);
  const [selections, setSelections] = createSignal<string[]>(asStrings(request().selectedOptions));
  const [text, setText] = createSignal("");
  const questions = createMemo(() => (request().kind === "ask" ? normalizeForCard(request().questions) : null));
  const doneLabel = () => findDoneOption(request());
  const selectOptions = () => optionLabels(request()).filter((label) => label !== doneLabel());
  const multiSelect = () => request().multi === true || doneLabel() !== "";

  async function run(action: () => Promise<void>): Promise<void> {
    if (busy()) return;
    setBusy(true);
    try {
      await action();
    } catch (error) {
      showToast(error instanceof Error ? error.message : String(error), "error");
    } finally {
      setBusy(false);
    }
  }
  const send = (answer: unknown) => run(() => props.store.resolveQuestion(props.requestId, answer));
  const toggle = (label: string) => setSelections((list) => (list.includes(label) ? list.filter((l) => l !== label) : [...list, label]));

  const body = () => (typeof request().body === "string" ? (request().body as string) : "");

  return (
    <div
      class="tovu-question-card flex flex-col gap-2"
      classList={{ "rounded-lg border border-border bg-panel p-3": !props.grouped }}
      data-request={props.requestId}
    >
      <div class="text-sm font-medium">{cleanQuestionTitle(request().title)}</div>
      <Show when={body() !== ""}><div class="tovu-question-body whitespace-pre-wrap text-sm text-muted">{body()}</div></Show>
      <Show when={resolved()} fallback={
        <Switch>
          <Match when={request().kind === "ask" && questions()}>
            {(list) => (
              <AskForm
                questions={list()}
                busy={busy()}
                timeout={typeof request().timeout === "number" ? (request().timeout as number) : undefined}
                onSubmit={(payload) => void send(payload)}
                patternChecker={props.patternChecker}
              />
            )}
          </Match>
          <Match when={request().kind === "confirm"}>
            <div class="flex gap-2">
              <Button variant="primary" disabled={busy()} onClick={() => void send("true")}>{translate("session.question.yes")}</Button>
              <Button disabled={busy()} onClick={() => void send("false")}>{translate("session.question.no")}</Button>
            </div>
          </Match>
          <Match when={request().kind === "select" && !multiSelect()}>
            <div class="flex flex-col gap-1">
              <For each={selectOptions()}>{(label) => <Button class="justify-start" disabled={busy()} onClick={() => void send(label)}>{label}</Button>}</For>
            </div>
          </Match>
          <Match when={request().kind === "select"}>
            <div class="flex flex-col gap-1">
              <For each={selectOptions()}>
                {(label) => (
                  <label class="flex items-center gap-2 text-sm">
                    <input type="checkbox" checked={selections().includes(label)} onChange={() => toggle(label)} />
                    <span>{label}</span>
                  </label>
                )}
              </For>
              <div class="flex gap-2">
                <Button variant="primary" disabled={busy()} onClick={() => void run(() => props.store.resolveQuestionMulti(props.requestId, selections(), doneLabel()))}>
                  {translate("common.confirm")}{selections().length > 0 ? ` (${selections().length})` : ""}
                </Button>
                <Button disabled={busy()} onClick={() => void send(null)}>{translate("common.cancel")}</Button>
              </div>
            </div>
          </Match>
          <Match when={request().kind === "input"}>
            <div class="flex flex-col gap-2">
              <input
                type="text"
                class="w-full rounded border border-border bg-panel px-2 py-1 text-sm"
                placeholder={typeof request().placeholder === "string" ? (request().placeholder as string) : ""}
                value={text()}
                onInput={(event) => setText(event.currentTarget.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter" && !event.isComposing) void send(text());
                }}
              />
              <div class="flex gap-2">
                <Button variant="primary" disabled={busy()} onClick={() => void send(text())}>{translate("common.confirm")}</Button>
                <Button disabled={busy()} onClick={() => void send(null)}>{translate("common.cancel")}</Button>
              </div>
            </div>
          </Match>
        </Switch>
      }>
        {(resolution) => <ResolvedSummary resolution={resolution()} />}
      </Show>
    </div>
  );
}
