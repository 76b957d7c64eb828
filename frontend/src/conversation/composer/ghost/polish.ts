// Polishing the selected text with the auxiliary model: one polish at a time in the window, given
// up after 8 s, its answer cleaned of what it echoed from around the selection.
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import { cleanPolishAnswer } from "./cleaning";
import { countPolish, polishesInFlight } from "./requestCounters";
import type { GhostClock } from "./ghostScheduler";
import { realClock } from "./ghostScheduler";

export const POLISH_TIMEOUT_MS = 8_000;

export interface PolishRequest {
  text: string;
  start: number;
  end: number;
  /** The last text messages of the conversation, for tone only. */
  contextTurns?: readonly string[];
}

export interface PolishDeps {
  clock?: GhostClock;
  complete?: (request: { task: string; user: string; signal: AbortSignal }) => Promise<unknown>;
}

export function polishPrompt(selected: string, turns: readonly string[] = []): string {
  const context = turns.filter((turn) => turn.trim());
  const head = `请美化这段文字：\n${selected}`;
  return context.length ? `${head}\n\n最近对话上下文（仅供语气参照，禁止复述）：\n${context.join("\n")}` : head;
}

/** The polished replacement of text[start, end); rejects with "polish.timeout" or "polish.empty". */
export async function requestPolish(request: PolishRequest, deps: PolishDeps = {}): Promise<string> {
  const clock = deps.clock ?? realClock;
  const complete = deps.complete ?? ((body) => agentApi.auxComplete!(body));
  const { text, start, end } = request;
  const controller = new AbortController();
  const timer = clock.setTimer(() => controller.abort(new Error("polish.timeout")), POLISH_TIMEOUT_MS);
  try {
    const answer = await countPolish(async () => {
      const timedOut = new Promise<never>((_, reject) =>
        controller.signal.addEventListener("abort", () => reject(controller.signal.reason), { once: true }),
      );
      return Promise.race([complete({ task: "polish", user: polishPrompt(text.slice(start, end), request.contextTurns), signal: controller.signal }), timedOut]);
    });
    const raw = (answer as { text?: unknown } | null)?.text;
    const cleaned = cleanPolishAnswer(typeof raw === "string" ? raw : "", text.slice(0, start), text.slice(end));
    if (!cleaned) throw new Error("polish.empty");
    return cleaned;
  } finally {
    clock.clearTimer(timer);
  }
}

/** Runs a polish unless one runs already; failures toast "session.polishFailed". Returns the new
 * text and the selection of the replacement, or null. */
export async function runPolish(request: PolishRequest, deps: PolishDeps = {}): Promise<{ text: string; start: number; end: number } | null> {
  if (polishesInFlight() > 0) return null;
  try {
    const result = await requestPolish(request, deps);
    const text = request.text.slice(0, request.start) + result + request.text.slice(request.end);
    return { text, start: request.start, end: request.start + result.length };
  } catch {
    showToast(translate("session.polishFailed"), "error");
    return null;
  }
}

/** Whether the selection can be polished: non-empty, within the text and not blank. */
export function canPolish(text: string, start: number, end: number): boolean {
  return end > start && end <= text.length && text.slice(start, end).trim() !== "";
}

export interface PolishableField {
  value: string;
  readonly selectionStart: number;
  readonly selectionEnd: number;
  setSelectionRange(start: number, end: number): void;
  focus(): void;
}

/** Polishes the field's selection: the result replaces it, selected, and the tracker is refreshed. */
export async function polishFieldSelection(field: PolishableField, contextTurns: readonly string[] = [], refresh?: () => void, deps: PolishDeps = {}): Promise<boolean> {
  const { value, selectionStart: start, selectionEnd: end } = field;
  if (!canPolish(value, start, end)) return false;
  const result = await runPolish({ text: value, start, end, contextTurns }, deps);
  if (!result) return false;
  field.value = result.text;
  field.focus();
  field.setSelectionRange(result.start, result.end);
  refresh?.();
  return true;
}
