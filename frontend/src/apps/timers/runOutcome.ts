// What a finished run's session says about it: its final status, its summary and its usage.
import { SUMMARY_MAX_CHARS } from "./timerRules";
import type { RunStatus, RunUsage } from "./timerTypes";

interface MessageLike {
  role?: unknown;
  finishReason?: unknown;
  parts?: unknown;
}

const newestAssistant = (messages: unknown[]): MessageLike | undefined =>
  [...messages].reverse().find((message): message is MessageLike => (message as MessageLike | null)?.role === "assistant");

/** From the session's last messages: the newest assistant message's finish reason. */
export function finalStatusFrom(messages: unknown[]): RunStatus {
  const reason = newestAssistant(messages.slice(-5))?.finishReason;
  return reason === "error" ? "error" : reason === "aborted" ? "aborted" : "completed";
}

/** The newest assistant message's text parts, joined and trimmed, cut to 500 characters. */
export function summaryFrom(messages: unknown[]): string | undefined {
  const parts = newestAssistant(messages.slice(-10))?.parts;
  if (!Array.isArray(parts)) return undefined;
  const text = parts
    .filter((part) => (part as { kind?: unknown })?.kind === "text" && typeof (part as { text?: unknown }).text === "string")
    .map((part) => (part as { text: string }).text)
    .join("")
    .trim();
  return text ? [...text].slice(0, SUMMARY_MAX_CHARS).join("") : undefined;
}

const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The usage of engine stats ({inputTokens, outputTokens, cost}), or none without stats. */
export function usageFrom(stats: unknown): RunUsage | undefined {
  if (!stats || typeof stats !== "object") return undefined;
  const record = stats as Record<string, unknown>;
  return { inputTokens: count(record.inputTokens), outputTokens: count(record.outputTokens), costUsd: count(record.cost ?? record.costUsd) };
}
