// What a finished "ask" tool call came to, for the tool card: the outcome, the questions and the
// answers, read from the call's arguments and result. Anything unexpected reads as "unavailable".
import { validateQuestions, type AskQuestion } from "./questions";

const MAX_TEXT = 32_768;
const MAX_ITEMS = 128;
const MAX_NAME = 128;
const NOTHING = "未选择";

export type AskOutcome = "answered" | "timed_out" | "cancelled" | "redirected" | "error" | "unavailable";

export interface AskSummaryItem { id: string; question: string; answer: string; timedOut: boolean }
export interface AskSummary { outcome: AskOutcome; question: string; items: AskSummaryItem[]; preview?: string }

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export function resultDetails(result: unknown): unknown {
  return isRecord(result) ? result.details : undefined;
}

function singleContentText(result: unknown): string | null {
  if (!isRecord(result) || !Array.isArray(result.content) || result.content.length !== 1) return null;
  const part = result.content[0];
  return isRecord(part) && typeof part.text === "string" ? part.text : null;
}

function previewOf(items: AskSummaryItem[]): string {
  if (items.length === 1) return items[0]!.answer;
  return items.map((item) => `${item.question}：${item.answer}`).join("\n");
}

function stringResult(result: unknown, question: string): AskSummary | null {
  if (typeof result !== "string" || result.trim() === "") return null;
  return { outcome: "answered", question, items: [], preview: result.slice(0, MAX_TEXT) };
}

function formValuesObject(text: string): boolean {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return false;
  }
  if (!isRecord(parsed)) return false;
  const entries = Object.entries(parsed);
  return entries.length >= 1 && entries.length <= MAX_ITEMS &&
    entries.every(([name, value]) => name.length <= MAX_NAME && typeof value === "string" && value.length <= MAX_TEXT);
}

function htmlFormSummary(result: unknown, status: unknown): AskSummary {
  const question = "表单";
  const unavailable: AskSummary = { outcome: "unavailable", question, items: [] };
  if (status === "error") return { outcome: "error", question, items: [] };
  if (status === "running") return unavailable;
  const fromString = stringResult(result, question);
  if (fromString) return fromString;
  const details = resultDetails(result);
  if (!isRecord(details) || !Array.isArray(details.answers) || details.answers.length > MAX_ITEMS) return unavailable;
  if (details.timedOut !== undefined && typeof details.timedOut !== "boolean") return unavailable;
  const timedOut = details.timedOut === true;
  if (details.answers.length === 0) {
    const text = singleContentText(result);
    const lead = timedOut ? "No answer before the timeout; submitted the form's current values:\n" : "User answers:\n";
    if (text === null || !text.startsWith(lead) || !formValuesObject(text.slice(lead.length))) return unavailable;
    return { outcome: timedOut ? "timed_out" : "answered", question, items: [] };
  }
  const names = new Set<string>();
  const items: AskSummaryItem[] = [];
  for (const entry of details.answers) {
    if (!isRecord(entry)) return unavailable;
    const { name, question: text, answer } = entry;
    if (typeof name !== "string" || name.length > MAX_NAME || names.has(name)) return unavailable;
    if (typeof text !== "string" || text.length > MAX_TEXT || typeof answer !== "string" || answer.length > MAX_TEXT) return unavailable;
    names.add(name);
    items.push({ id: name, question: text, answer: answer === "" ? NOTHING : answer, timedOut });
  }
  return {
    outcome: timedOut ? "timed_out" : "answered",
    question: items.map((item) => item.question).join("\n"),
    items,
    preview: previewOf(items),
  };
}

function questionItem(question: AskQuestion, raw: unknown): AskSummaryItem | "cancelled" | null {
  if (!isRecord(raw)) return null;
  if (raw.id !== undefined && raw.id !== question.id) return null;
  if (raw.question !== question.question) return null;
  if ((raw.multi ?? false) !== (question.multi ?? false)) return null;
  if (raw.options !== undefined) {
    const labels = question.options.map((option) => option.label);
    if (!Array.isArray(raw.options) || JSON.stringify(raw.options) !== JSON.stringify(labels)) return null;
  }
  const selected = raw.selectedOptions ?? [];
  if (!Array.isArray(selected) || !selected.every((s) => typeof s === "string")) return null;
  const known = new Set(question.options.map((option) => option.label));
  if (!question.form && !selected.every((s) => known.has(s))) return null;
  if (!question.multi && selected.length > 1) return null;
  const custom = typeof raw.customInput === "string" && raw.customInput !== "" ? raw.customInput : null;
  const timedOut = raw.timedOut === true;
  if (!question.multi && selected.length === 0 && custom === null && !timedOut) return "cancelled";
  const parts = custom === null ? selected : [...selected, custom];
  return { id: question.id, question: question.question, answer: parts.length ? parts.join("、") : NOTHING, timedOut };
}

function questionListSummary(questions: AskQuestion[] | null, result: unknown, status: unknown): AskSummary {
  const question = questions?.map((q) => q.question).join("\n") || "问题";
  const unavailable: AskSummary = { outcome: "unavailable", question, items: [] };
  if (status === "error") return { outcome: "error", question, items: [] };
  if (status === "running" || !questions) return unavailable;
  const fromString = stringResult(result, question);
  if (fromString) return fromString;
  const details = resultDetails(result);
  if (!isRecord(details)) return unavailable;
  if (details.chatRedirect === true) {
    const asked = Array.isArray(details.questions) ? details.questions : null;
    const texts = asked?.map((q) => (isRecord(q) ? q.question : q));
    const same = !asked || JSON.stringify(texts) === JSON.stringify(questions.map((q) => q.question));
    return same ? { outcome: "redirected", question, items: [] } : unavailable;
  }
  const raw = Array.isArray(details.results) ? details.results : questions.length === 1 ? [details] : null;
  if (!raw || raw.length !== questions.length) return unavailable;
  const items: AskSummaryItem[] = [];
  for (let index = 0; index < questions.length; index++) {
    const item = questionItem(questions[index]!, raw[index]);
    if (item === null) return unavailable;
    if (item === "cancelled") return { outcome: "cancelled", question, items: [] };
    items.push(item);
  }
  return { outcome: items.some((item) => item.timedOut) ? "timed_out" : "answered", question, items, preview: previewOf(items) };
}

export function isHtmlFormArgs(args: unknown): boolean {
  return isRecord(args) && typeof args.html === "string";
}

/** The summary of an "ask" tool call from its arguments, result and status. */
export function summarizeAsk(args: unknown, result: unknown, status: unknown): AskSummary {
  if (isHtmlFormArgs(args)) return htmlFormSummary(result, status);
  const questions = isRecord(args) ? validateQuestions(args.questions) : null;
  return questionListSummary(questions, result, status);
}
