// Asking for a completion once typing pauses: every change starts a new generation that clears
// the ghost, cancels the pending wait and aborts the running request; an answer shows only
// while its generation and text are still current. Answers are cleaned and cached.
import { agentApi } from "../../../foundation/engine";
import { autocompleteConfig, type AutocompleteConfig } from "./autocompleteConfig";
import { cleanGhostAnswer } from "./cleaning";
import type { GhostCache } from "./ghostCache";
import { countCompletion } from "./requestCounters";

export interface GhostClock {
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export const realClock: GhostClock = {
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface GhostSchedulerOptions {
  cache: GhostCache;
  show(ghost: string): void;
  clock?: GhostClock;
  config?: () => AutocompleteConfig;
  complete?: (request: { task: string; user: string; signal: AbortSignal }) => Promise<unknown>;
}

export interface GhostScheduler {
  update(text: string, context: string): void;
  cancel(): void;
}

export function completionPrompt(text: string, context: string, maxChars: number): string {
  const kept = maxChars > 0 ? context.slice(-maxChars) : "";
  return kept.trim() ? `对话上下文：\n${kept}\n\n我正在输入：${text}` : `我正在输入：${text}`;
}

export function createGhostScheduler(options: GhostSchedulerOptions): GhostScheduler {
  const clock = options.clock ?? realClock;
  const config = options.config ?? autocompleteConfig;
  const complete = options.complete ?? ((request) => agentApi.auxComplete!(request));
  let generation = 0;
  let timer: unknown = null;
  let running: AbortController | null = null;
  let currentText = "";

  function cancel(): void {
    generation += 1;
    if (timer !== null) clock.clearTimer(timer);
    timer = null;
    running?.abort();
    running = null;
    options.show("");
  }

  async function request(mine: number, text: string, context: string): Promise<void> {
    const settings = config();
    const controller = new AbortController();
    running = controller;
    let answer = "";
    try {
      const reply = await countCompletion(() =>
        complete({ task: "autocomplete", user: completionPrompt(text, context, settings.maxChars), signal: controller.signal }),
      );
      const raw = (reply as { text?: unknown } | null)?.text;
      answer = typeof raw === "string" ? cleanGhostAnswer(raw, text, settings.maxSentence) : "";
    } catch {
      return;
    } finally {
      if (running === controller) running = null;
    }
    if (mine !== generation || text !== currentText) return;
    if (!answer) return;
    options.cache.store(text, answer);
    options.show(answer);
  }

  return {
    cancel,
    update(text, context) {
      cancel();
      currentText = text;
      if (!text.trim()) return;
      const mine = generation;
      timer = clock.setTimer(() => {
        timer = null;
        if (mine !== generation || text !== currentText) return;
        void request(mine, text, context);
      }, config().debounceMs);
    },
  };
}
