// The ask form: a list of questions, or a rich document with the controls in its field blocks.
// Form questions show their validation message once touched or after a submit attempt; a form
// with a time limit sends its current values, marked timed out, when the time runs out.
import { createMemo, createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { createStore, produce } from "solid-js/store";
import { translate } from "../../foundation/i18n/translate";
import { Button } from "../../foundation/ui";
import { AnswerBuildError, buildAnswer, checkPayload, type AnswerPayload } from "./answers";
import { validateFormAnswer, type PatternVerdict, type QuestionAnswer } from "./formValidation";
import { sharedPatternChecker, type PatternChecker } from "./patternCheck";
import { isChoiceControl, isFormQuestion, optionValue, type AskOption, type AskQuestion } from "./questions";
import { RichDocumentView, spansText } from "./RichDocumentView";

interface QuestionState { selected: string[]; custom: string }

export interface AskFormProps {
  questions: AskQuestion[];
  busy: boolean;
  timeout?: number;
  onSubmit(payload: AnswerPayload | null): void;
  patternChecker?: PatternChecker;
}

const isTextControl = (question: AskQuestion) => isFormQuestion(question) && !isChoiceControl(question.control);
const choiceKey = (question: AskQuestion, option: AskOption) => (isFormQuestion(question) ? optionValue(option) : option.label);

function initialState(question: AskQuestion): QuestionState {
  const value = question.defaultValue;
  return { selected: Array.isArray(value) ? [...value] : [], custom: typeof value === "string" ? value : "" };
}

/** The card's chosen strings for one question, as answer building takes them. */
function chosenStrings(question: AskQuestion, state: QuestionState): string[] {
  if (isTextControl(question)) return [state.custom];
  return state.custom.trim() === "" ? [...state.selected] : [...state.selected, state.custom];
}

function singleAnswer(question: AskQuestion, state: QuestionState): QuestionAnswer {
  if (isTextControl(question)) return { id: question.id, selectedOptions: [], customInput: state.custom };
  const answer: QuestionAnswer = { id: question.id, selectedOptions: [...state.selected] };
  if (state.custom.trim() !== "") answer.customInput = state.custom;
  return answer;
}

const INPUT_TYPES: Record<string, string> = { text: "text", email: "email", url: "url", number: "number", date: "date" };

export function AskForm(props: AskFormProps): JSX.Element {
  const checker = () => props.patternChecker ?? sharedPatternChecker();
  const [values, setValues] = createStore<QuestionState[]>(props.questions.map(initialState));
  const [touched, setTouched] = createSignal(new Set<string>());
  const [submitted, setSubmitted] = createSignal(false);
  const [buildError, setBuildError] = createSignal<string | null>(null);
  // Bumped when a guarded pattern check answers, so messages re-read the verdicts.
  const [verdicts, setVerdicts] = createSignal(0);
  const anyForm = () => props.questions.some(isFormQuestion);
  const document = () => props.questions[0]?.document;

  const verdict: PatternVerdict = (pattern, value) => {
    const known = checker().known(pattern, value);
    if (known !== undefined) return known;
    void checker().check(pattern, value).then(() => setVerdicts((n) => n + 1));
    return null;
  };

  function messageFor(index: number): string | null {
    verdicts();
    const question = props.questions[index]!;
    if (!isFormQuestion(question)) return null;
    return validateFormAnswer(question, singleAnswer(question, values[index]!), false, verdict);
  }

  const touch = (id: string) => setTouched((set) => new Set(set).add(id));

  const canConfirm = createMemo(() => {
    if (props.busy) return false;
    if (anyForm()) return true;
    return props.questions.every((question, index) => question.multi || values[index]!.selected.length > 0 || values[index]!.custom.trim() !== "");
  });

  async function settlePatterns(): Promise<void> {
    await Promise.all(props.questions.map((question, index) => {
      const input = values[index]!.custom;
      return question.pattern !== undefined && input.trim() !== "" ? checker().check(question.pattern, input) : null;
    }));
    setVerdicts((n) => n + 1);
  }

  async function submit(): Promise<void> {
    setBuildError(null);
    if (anyForm()) {
      await settlePatterns();
      setSubmitted(true);
      if (props.questions.some((_, index) => messageFor(index) !== null)) return;
    }
    try {
      props.onSubmit(buildAnswer(props.questions, props.questions.map((q, i) => chosenStrings(q, values[i]!)), false, verdict));
    } catch (error) {
      if (error instanceof AnswerBuildError) setBuildError(error.message);
      else throw error;
    }
  }

  onMount(() => {
    if (props.timeout === undefined || !anyForm()) return;
    const timer = setTimeout(() => {
      let payload: AnswerPayload | null = null;
      try {
        payload = buildAnswer(props.questions, props.questions.map((q, i) => chosenStrings(q, values[i]!)), true);
      } catch {
        payload = null;
      }
      if (payload && checkPayload(props.questions, payload)) props.onSubmit(payload);
      else setSubmitted(true);
    }, props.timeout);
    onCleanup(() => clearTimeout(timer));
  });

  function choose(index: number, key: string): void {
    const question = props.questions[index]!;
    setValues(index, produce((state) => {
      if (question.multi) {
        state.selected = state.selected.includes(key) ? state.selected.filter((k) => k !== key) : [...state.selected, key];
        return;
      }
      state.selected = state.selected[0] === key ? [] : [key];
      if (!isFormQuestion(question) || question.control === "radio") state.custom = "";
    }));
    touch(question.id);
  }

  function typeCustom(index: number, text: string): void {
    const question = props.questions[index]!;
    setValues(index, produce((state) => {
      state.custom = text;
      const clears = isFormQuestion(question) ? question.control === "radio" : !question.multi;
      if (clears && text !== "") state.selected = [];
    }));
  }

  function ChoiceControl(p: { index: number }): JSX.Element {
    const question = props.questions[p.index]!;
    const state = () => values[p.index]!;
    if (question.control === "select") {
      return (
        <select
          class="tovu-ask-select rounded border border-border bg-panel px-2 py-1 text-sm"
          multiple={question.multi === true}
          name={question.id}
          onChange={(event) => {
            const chosen = [...event.currentTarget.selectedOptions].map((option) => option.value).filter((v) => v !== "");
            setValues(p.index, "selected", chosen);
            touch(question.id);
          }}
        >
          <Show when={!question.multi}><option value="" /></Show>
          <For each={question.options}>
            {(option) => <option value={choiceKey(question, option)} disabled={option.disabled} selected={state().selected.includes(choiceKey(question, option))}>{option.label}</option>}
          </For>
        </select>
      );
    }
    return (
      <div class="flex flex-col gap-1" role={question.multi ? "group" : "radiogroup"}>
        <For each={question.options}>
          {(option) => (
            <label class="flex items-start gap-2 text-sm" classList={{ "opacity-50": option.disabled === true }}>
              <input
                type={question.multi ? "checkbox" : "radio"}
                name={question.id}
                disabled={option.disabled}
                checked={state().selected.includes(choiceKey(question, option))}
                onClick={(event) => {
                  // The browser toggles the box itself; the form state decides (a second click clears a radio).
                  const key = choiceKey(question, option);
                  choose(p.index, key);
                  event.currentTarget.checked = values[p.index]!.selected.includes(key);
                }}
              />
              <span>
                <span>{option.label}</span>
                <Show when={option.description}><span class="block text-xs text-muted">{option.description}</span></Show>
              </span>
            </label>
          )}
        </For>
      </div>
    );
  }

  function TextControl(p: { index: number }): JSX.Element {
    const question = props.questions[p.index]!;
    const common = {
      name: question.id,
      class: "tovu-ask-input w-full rounded border border-border bg-panel px-2 py-1 text-sm",
      placeholder: question.placeholder,
      required: question.required,
      minLength: question.minLength,
      maxLength: question.maxLength,
      value: values[p.index]!.custom,
      onInput: (event: InputEvent & { currentTarget: HTMLInputElement | HTMLTextAreaElement }) => typeCustom(p.index, event.currentTarget.value),
      onBlur: () => touch(question.id),
    };
    if (question.control === "textarea") return <textarea {...common} rows={3} />;
    // The agent's pattern is never put on the input: the web engine would run it on the page's
    // thread at every key stroke. It is checked in the pattern worker, under its time budget.
    return (
      <input
        {...common}
        type={INPUT_TYPES[question.control ?? "text"] ?? "text"}
        min={question.min}
        max={question.max}
        step={question.step}
      />
    );
  }

  function CustomField(p: { index: number }): JSX.Element {
    const question = props.questions[p.index]!;
    return (
      <input
        type="text"
        class="tovu-ask-custom w-full rounded border border-border bg-panel px-2 py-1 text-sm"
        placeholder={translate("session.ask.custom")}
        aria-label={translate("session.ask.custom")}
        value={values[p.index]!.custom}
        onInput={(event) => typeCustom(p.index, event.currentTarget.value)}
        onBlur={() => touch(question.id)}
      />
    );
  }

  /** One question's label, control and message; `hideText` when a heading already says it. */
  function QuestionView(p: { index: number; heading?: string; inDocument?: boolean; sectionTitle?: string }): JSX.Element {
    const question = props.questions[p.index]!;
    if (question.control === "hidden") return null;
    const form = isFormQuestion(question);
    const choice = !form || isChoiceControl(question.control);
    const hideText = question.question === p.heading ||
      (p.inDocument === true && (question.control === "radio" || question.control === "checkbox" || question.question === p.sectionTitle));
    const message = () => (form && (submitted() || touched().has(question.id)) ? messageFor(p.index) : null);
    return (
      <div class="tovu-ask-question flex flex-col gap-1" data-question={question.id}>
        <Show when={!hideText && question.question !== ""}>
          <div class="text-sm font-medium">{question.question}{form && question.required ? " *" : ""}</div>
        </Show>
        <Show when={choice} fallback={<TextControl index={p.index} />}>
          <ChoiceControl index={p.index} />
          <Show when={!form || question.other === true}><CustomField index={p.index} /></Show>
        </Show>
        <Show when={message()}>
          {(text) => <div class="tovu-ask-message text-xs text-danger">{text()}</div>}
        </Show>
      </div>
    );
  }

  const indexOf = (name: string) => props.questions.findIndex((question) => question.id === name);

  return (
    <form
      class="tovu-ask-form flex flex-col gap-3"
      // Our own messages replace the browser's validation bubbles.
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <Show
        when={document()}
        fallback={
          <For each={props.questions}>
            {(question, index) => {
              const previous = () => props.questions[index() - 1];
              const heading = () => (isFormQuestion(question) && question.group !== undefined && question.group !== previous()?.group ? question.group : undefined);
              return (
                <>
                  <Show when={heading()}>{(text) => <h4 class="tovu-ask-group text-sm font-semibold">{text()}</h4>}</Show>
                  <QuestionView index={index()} heading={isFormQuestion(question) ? question.group : undefined} />
                </>
              );
            }}
          </For>
        }
      >
        {(doc) => (
          <RichDocumentView
            document={doc()}
            field={(name, section) => <QuestionView index={indexOf(name)} inDocument sectionTitle={spansText(section.title)} />}
          />
        )}
      </Show>
      <Show when={buildError()}>{(text) => <div class="tovu-ask-message text-xs text-danger">{text()}</div>}</Show>
      <div class="flex gap-2">
        <Button type="submit" variant="primary" disabled={!canConfirm()}>{translate("common.confirm")}</Button>
        <Button disabled={props.busy} onClick={() => props.onSubmit(null)}>{translate("common.cancel")}</Button>
      </div>
    </form>
  );
}
