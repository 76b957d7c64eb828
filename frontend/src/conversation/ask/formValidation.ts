// Per-question validation of form answers. Messages are shown to the user as they stand.
// A `pattern` is never run here: the caller passes the verdict of the guarded pattern check.
import { MAX_TEXT, isCalendarDate, isChoiceControl, isFormQuestion, optionValue, type AskQuestion } from "./questions";

export interface QuestionAnswer {
  id: string;
  selectedOptions: string[];
  customInput?: string;
}

/** A pattern's verdict for a value: true or false, or null when the pattern is to be ignored. */
export type PatternVerdict = (pattern: string, value: string) => boolean | null;

const ignorePatterns: PatternVerdict = () => null;

export function patternLabel(pattern: string): string {
  return pattern.length > 40 ? `${pattern.slice(0, 39)}…` : pattern;
}

function numberMessage(question: AskQuestion, input: string): string | null {
  const value = Number(input.trim());
  if (!Number.isFinite(value)) return "Enter a number";
  const min = typeof question.min === "number" ? question.min : undefined;
  const max = typeof question.max === "number" ? question.max : undefined;
  if (min !== undefined && value < min) return `Must be at least ${min}`;
  if (max !== undefined && value > max) return `Must be at most ${max}`;
  if (question.step !== undefined) {
    const steps = (value - (min ?? 0)) / question.step;
    if (Math.abs(steps - Math.round(steps)) > 1e-8) return `Must use increments of ${question.step}`;
  }
  return null;
}

function formatMessage(question: AskQuestion, input: string, verdict: PatternVerdict): string | null {
  const control = question.control;
  const numeric = control === "number" || (control !== "date" && (question.min !== undefined || question.max !== undefined || question.step !== undefined));
  if (numeric) {
    const message = numberMessage(question, input);
    if (message) return message;
  }
  if (question.minLength !== undefined && input.length < question.minLength) return `Needs at least ${question.minLength} characters`;
  if (question.maxLength !== undefined && input.length > question.maxLength) return `At most ${question.maxLength} characters`;
  if (control === "email" && !/^[^\s@]+@[^\s@]+$/.test(input)) return "Enter an email address";
  if (control === "url" && !URL.canParse(input)) return "Enter a full URL";
  if (question.pattern !== undefined && verdict(question.pattern, input) === false) return `Must match ${patternLabel(question.pattern)}`;
  if (control === "date") {
    if (!isCalendarDate(input)) return "Use YYYY-MM-DD";
    if (typeof question.min === "string" && input < question.min) return `Must be on or after ${question.min}`;
    if (typeof question.max === "string" && input > question.max) return `Must be on or before ${question.max}`;
  }
  return null;
}

function choiceMessage(question: AskQuestion, answer: QuestionAnswer, timedOut: boolean): string | null {
  const custom = answer.customInput;
  if (custom !== undefined && (question.other !== true || typeof custom !== "string" || custom.length > MAX_TEXT)) {
    return "Custom input is not allowed for this control";
  }
  const enabled = new Set(question.options.filter((o) => !o.disabled).map(optionValue));
  const selected = answer.selectedOptions;
  if (new Set(selected).size !== selected.length || !selected.every((value) => enabled.has(value))) return "Choose from the available options";
  const hasCustom = typeof custom === "string" && custom.trim() !== "";
  if (!question.multi && selected.length + (hasCustom ? 1 : 0) > 1) return "Choose only one option";
  if (question.required && !timedOut && selected.length === 0 && !hasCustom) return "Required";
  return null;
}

/** The message for a form question's answer, or null when it is acceptable. */
export function validateFormAnswer(
  question: AskQuestion,
  answer: QuestionAnswer | undefined,
  timedOut = false,
  verdict: PatternVerdict = ignorePatterns,
): string | null {
  if (!isFormQuestion(question) || !question.control || !answer || answer.id !== question.id || !Array.isArray(answer.selectedOptions)) {
    return "Invalid answer";
  }
  if (isChoiceControl(question.control)) return choiceMessage(question, answer, timedOut);
  const input = answer.customInput;
  if (answer.selectedOptions.length > 0 || typeof input !== "string") return "Invalid answer";
  if (input.length > MAX_TEXT) return `At most ${MAX_TEXT} characters`;
  if (question.control === "hidden") return input === question.defaultValue ? null : "Hidden value changed";
  if (timedOut) return null;
  if (input.trim() === "") return question.required ? "Required" : null;
  return formatMessage(question, input, verdict);
}
