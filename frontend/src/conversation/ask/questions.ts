// The questions of an "ask" call: a list of questions with options, or a form of typed controls
// with an optional rich document. A list that breaks any rule is treated as absent (no card).
import { validateDocument, type RichDocument } from "./richDocument";

export const MAX_TEXT = 32_768;
const MAX_QUESTIONS = 128;
const MAX_OPTIONS = 128;
const MAX_ID = 128;
const MAX_QUESTION = 4_000;
const MAX_SHORT = 1_024;
const MAX_PATTERN = 4_096;

export const CONTROLS = ["text", "textarea", "email", "url", "number", "date", "radio", "checkbox", "select", "hidden"] as const;
export type Control = (typeof CONTROLS)[number];
export const CHOICE_CONTROLS: readonly Control[] = ["radio", "checkbox", "select"];

const FORM_FIELDS = [
  "name", "control", "required", "other", "pattern", "minLength", "maxLength", "min", "max", "step",
  "placeholder", "group", "defaultValue", "document",
] as const;

export interface AskOption {
  label: string;
  value?: string;
  disabled?: boolean;
  description?: string;
  preview?: string;
}

export interface AskQuestion {
  id: string;
  question: string;
  header?: string;
  options: AskOption[];
  multi?: boolean;
  recommended?: number;
  form?: 1;
  name?: string;
  control?: Control;
  required?: boolean;
  other?: boolean;
  pattern?: string;
  minLength?: number;
  maxLength?: number;
  min?: number | string;
  max?: number | string;
  step?: number;
  placeholder?: string;
  group?: string;
  defaultValue?: string | string[];
  document?: RichDocument;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const shortString = (value: unknown, max: number): value is string => typeof value === "string" && value.length <= max;
const optional = (value: unknown, check: (value: unknown) => boolean) => value === undefined || check(value);

export const isChoiceControl = (control: Control | undefined): boolean => control !== undefined && CHOICE_CONTROLS.includes(control);
export const isFormQuestion = (question: AskQuestion): boolean => question.form === 1;
export const optionValue = (option: AskOption): string => option.value ?? option.label;

/** A real calendar date "YYYY-MM-DD" (Gregorian leap years). */
export function isCalendarDate(value: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return false;
  const year = Number(match[1]), month = Number(match[2]), day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1) return false;
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const days = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
  return day <= (days ?? 0);
}

function validOption(value: unknown, form: boolean): AskOption | null {
  if (!isRecord(value)) return null;
  const { label, value: optionValueField, disabled, description, preview } = value;
  if (typeof label !== "string" || label === "" || label.length > MAX_SHORT) return null;
  if (!optional(optionValueField, (v) => shortString(v, MAX_SHORT))) return null;
  if (!optional(disabled, (v) => typeof v === "boolean") || (disabled !== undefined && !form)) return null;
  if (!optional(description, (v) => shortString(v, MAX_TEXT)) || !optional(preview, (v) => shortString(v, MAX_TEXT))) return null;
  const option: AskOption = { label };
  if (optionValueField !== undefined) option.value = optionValueField as string;
  if (disabled !== undefined) option.disabled = disabled as boolean;
  if (description !== undefined) option.description = description as string;
  if (preview !== undefined) option.preview = preview as string;
  return option;
}

const lengthLimit = (v: unknown) => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= MAX_TEXT;
const finite = (v: unknown) => typeof v === "number" && Number.isFinite(v);

function validFormFields(raw: Record<string, unknown>, question: AskQuestion, index: number): boolean {
  const control = raw.control as Control;
  if (raw.name !== question.id || !CONTROLS.includes(control)) return false;
  question.name = question.id;
  question.control = control;
  const choice = isChoiceControl(control);
  if (!optional(raw.required, (v) => typeof v === "boolean")) return false;
  if (!optional(raw.other, (v) => typeof v === "boolean")) return false;
  if (raw.other !== undefined && control !== "radio" && control !== "checkbox") return false;
  if (!optional(raw.pattern, (v) => shortString(v, MAX_PATTERN))) return false;
  if (!optional(raw.minLength, lengthLimit) || !optional(raw.maxLength, lengthLimit)) return false;
  if (!optional(raw.placeholder, (v) => shortString(v, MAX_SHORT)) || !optional(raw.group, (v) => shortString(v, MAX_SHORT))) return false;
  const bounds = ["min", "max", "step"].filter((key) => raw[key] !== undefined);
  if (bounds.length > 0) {
    if (control === "number") {
      if (!bounds.every((key) => finite(raw[key]))) return false;
      if (raw.step !== undefined && !((raw.step as number) > 0)) return false;
    } else if (control === "date") {
      if (raw.step !== undefined) {
        if (!finite(raw.step) || !((raw.step as number) > 0)) return false;
      }
      for (const key of ["min", "max"]) if (raw[key] !== undefined && !(typeof raw[key] === "string" && isCalendarDate(raw[key] as string))) return false;
    } else return false;
  }
  const defaultValue = raw.defaultValue;
  if (defaultValue !== undefined) {
    if (choice) {
      if (!Array.isArray(defaultValue) || !defaultValue.every((v) => typeof v === "string")) return false;
    } else if (!shortString(defaultValue, MAX_TEXT)) return false;
  }
  if (raw.document !== undefined && index !== 0) return false;
  for (const key of ["required", "other", "pattern", "minLength", "maxLength", "min", "max", "step", "placeholder", "group", "defaultValue"] as const) {
    if (raw[key] !== undefined) (question as unknown as Record<string, unknown>)[key] = raw[key];
  }
  return true;
}

function validQuestion(raw: unknown, index: number): AskQuestion | null {
  if (!isRecord(raw)) return null;
  const { id, question: text, header, options, multi, recommended, form } = raw;
  if (typeof id !== "string" || id === "" || id.length > MAX_ID) return null;
  if (!shortString(text, MAX_QUESTION) || !optional(header, (v) => shortString(v, MAX_SHORT))) return null;
  if (!optional(multi, (v) => typeof v === "boolean") || !optional(form, (v) => v === 1)) return null;
  const rawOptions = options ?? [];
  if (!Array.isArray(rawOptions) || rawOptions.length > MAX_OPTIONS) return null;
  const isForm = form === 1;
  const parsed: AskOption[] = [];
  for (const rawOption of rawOptions) {
    const option = validOption(rawOption, isForm);
    if (!option) return null;
    parsed.push(option);
  }
  if (new Set(parsed.map((o) => o.label)).size !== parsed.length) return null;
  if (new Set(parsed.map(optionValue)).size !== parsed.length) return null;
  if (!optional(recommended, (v) => Number.isInteger(v) && (v as number) >= 0 && (v as number) < parsed.length)) return null;
  const question: AskQuestion = { id, question: text, options: parsed };
  if (header !== undefined) question.header = header as string;
  if (multi !== undefined) question.multi = multi as boolean;
  if (recommended !== undefined) question.recommended = recommended as number;
  if (!isForm) {
    // Plain questions carry none of the form fields.
    if (FORM_FIELDS.some((key) => raw[key] !== undefined)) return null;
    return question;
  }
  question.form = 1;
  if (!validFormFields(raw, question, index)) return null;
  const choice = isChoiceControl(question.control);
  if (choice && parsed.length === 0) return null;
  if (!choice && parsed.length > 0) return null;
  if (question.control === "hidden" && (question.required || typeof question.defaultValue !== "string")) return null;
  if (Array.isArray(question.defaultValue)) {
    const enabled = new Set(parsed.filter((o) => !o.disabled).map(optionValue));
    const values = question.defaultValue;
    if (new Set(values).size !== values.length || !values.every((v) => enabled.has(v))) return null;
    if (values.length > 1 && !question.multi) return null;
  }
  return question;
}

/** The normalised question list, or null when any rule is broken. */
export function validateQuestions(raw: unknown): AskQuestion[] | null {
  if (!Array.isArray(raw) || raw.length < 1 || raw.length > MAX_QUESTIONS) return null;
  const questions: AskQuestion[] = [];
  for (let index = 0; index < raw.length; index++) {
    const question = validQuestion(raw[index], index);
    if (!question) return null;
    questions.push(question);
  }
  if (new Set(questions.map((q) => q.id)).size !== questions.length) return null;
  const first = raw[0] as Record<string, unknown>;
  if (first.document !== undefined) {
    if (!questions.every(isFormQuestion)) return null;
    const document = validateDocument(first.document);
    if (!document) return null;
    const fieldNames = documentFieldNames(document);
    const expected = questions.filter((q) => q.control !== "hidden").map((q) => q.id);
    if (fieldNames.length !== expected.length || new Set(fieldNames).size !== fieldNames.length) return null;
    const named = new Set(fieldNames);
    if (!expected.every((id) => named.has(id))) return null;
    questions[0]!.document = document;
  }
  return questions;
}

function documentFieldNames(document: RichDocument): string[] {
  const names: string[] = [];
  for (const section of document.sections) for (const block of section.blocks) if (block.kind === "field") names.push(block.name);
  return names;
}

/** The card's form: valid questions with blank headers dropped and descriptions trimmed. */
export function normalizeForCard(raw: unknown): AskQuestion[] | null {
  const questions = validateQuestions(raw);
  if (!questions) return null;
  return questions.map((question) => {
    const copy: AskQuestion = { ...question, options: question.options.map((option) => {
      const trimmed = { ...option };
      if (trimmed.description !== undefined) trimmed.description = trimmed.description.trim();
      return trimmed;
    }) };
    if (copy.header !== undefined && copy.header.trim() === "") delete copy.header;
    return copy;
  });
}
