// How much of a model's context the visible thread would take: a character count turned into an
// estimate of tokens (2.2 characters a token) against a 128,000-token window.
import type { FriendMessage } from "../workspace/records";

export const CONTEXT_LIMIT = 128_000;
const CHARS_PER_TOKEN = 2.2;
/** From this share of the window on, the ring turns amber. */
export const CONTEXT_WARNING_PERCENT = 70;
export const CONTEXT_WARNING_COLOUR = "#e8a13c";

export interface ContextUsage {
  messages: number;
  chars: number;
  tokens: number;
  limit: number;
  percent: number;
}

export function contextUsage(messages: readonly FriendMessage[]): ContextUsage {
  let count = 0;
  let chars = 0;
  for (const message of messages) {
    if (message.direction === "event" || message.kind === "event") continue;
    count += 1;
    chars += message.text?.length ?? 0; // UTF-16 units, as the estimate is calibrated on
  }
  const tokens = chars === 0 ? 0 : Math.max(1, Math.round(chars / CHARS_PER_TOKEN));
  const percent = Math.min(100, Math.round((tokens / CONTEXT_LIMIT) * 100));
  return { messages: count, chars, tokens, limit: CONTEXT_LIMIT, percent };
}

/** 950 → "950", 12,345 → "12.3k", 2,500,000 → "2.5M". */
export function compactCount(value: number): string {
  const oneDecimal = (n: number) => String(Math.round(n * 10) / 10);
  if (value >= 1_000_000) return `${oneDecimal(value / 1_000_000)}M`;
  if (value >= 1_000) return `${oneDecimal(value / 1_000)}k`;
  return String(value);
}
