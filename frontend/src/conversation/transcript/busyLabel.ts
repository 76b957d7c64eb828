// The busy row's label (what the agent is doing, first match wins) and its thinking ticker.
import { translate } from "../../foundation/i18n/translate";
import type { CurrentActivity } from "../session/reads";
import type { PendingInteraction, RetryBanner } from "../session/records";

export interface BusyFacts {
  sending: boolean;
  busy: boolean;
  pendingInteraction: PendingInteraction | null;
  retryBanner: RetryBanner | null;
  compacting: boolean;
  activityIntent: string | null;
  activity: CurrentActivity;
}

const TITLE_CHARS = 40;

export function busyLabel(facts: BusyFacts): string {
  if (facts.sending && !facts.busy) return translate("session.busy.working");
  if (facts.pendingInteraction && facts.pendingInteraction.count > 0) {
    const title = [...(facts.pendingInteraction.title.split("\n").find((line) => line.trim() !== "") ?? "").trim()].slice(0, TITLE_CHARS).join("");
    return title ? translate("session.busy.waitingAnswer", { title }) : translate("session.busy.waitingAny");
  }
  if (facts.retryBanner) {
    return translate("session.busy.retry", { attempt: facts.retryBanner.attempt, seconds: Math.ceil(facts.retryBanner.delayMs / 1000) });
  }
  if (facts.compacting) return translate("session.busy.compacting");
  if (facts.activityIntent) return facts.activityIntent;
  switch (facts.activity.kind) {
    case "tool": return translate("session.busy.tool", { title: facts.activity.title });
    case "thinking": return translate("session.busy.thinking");
    case "generating": return translate("session.busy.generating");
    default: return translate("session.busy.working");
  }
}

const SENTENCE_END = /[。！？!?；;….\n]/;
const STEP = 20;
const REACH = 8;
const WINDOW = 72;

/**
 * The ticker's next end offset in the thinking text: it moves in whole steps of at least 20
 * characters and reaches on to a sentence end a few characters further when there is one.
 */
export function nextTickerEnd(text: string, previousEnd: number): number {
  if (previousEnd > text.length) return text.length;
  const steps = Math.floor((text.length - previousEnd) / STEP);
  if (steps === 0) return previousEnd;
  const end = previousEnd + steps * STEP;
  for (let i = end; i < Math.min(text.length, end + REACH); i += 1) if (SENTENCE_END.test(text[i]!)) return i + 1;
  return end;
}

/** What the ticker shows up to `end`: the last 72 characters, starting after a sentence end when one lies in them. */
export function tickerText(text: string, end: number): string {
  const window = text.slice(Math.max(0, end - WINDOW), end);
  for (let i = 0; i < window.length - 1; i += 1) {
    if (SENTENCE_END.test(window[i]!)) {
      const rest = window.slice(i + 1).trimStart();
      if (rest !== "") return rest;
    }
  }
  return window.trim();
}
