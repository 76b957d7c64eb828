// Output speed: a token estimate of streamed text, rates in tokens per minute, and the per-model
// moving average kept in local storage.
import { isRecord } from "./engineEvent";
import { isTextPart, type SessionMessage } from "./records";

export const MODEL_SPEED_KEY = "zuvi:agent-model-speed";
export const MIN_RATE_MS = 500;
export const MIN_RATE_TOKENS = 20;
export const MODEL_SPEED_WEIGHT = 0.3;
export const MEASURED_IDS_LIMIT = 1000;

function isWideCharacter(code: number): boolean {
  return (code >= 0x2e80 && code <= 0x9fff) || (code >= 0xf900 && code <= 0xfaff) || (code >= 0xff00 && code <= 0xffef);
}

/** CJK and full-width characters count one token each, everything else one per four characters. */
export function estimateTokens(value: string): number {
  let wide = 0;
  let other = 0;
  for (const char of value) {
    if (isWideCharacter(char.codePointAt(0)!)) wide += 1;
    else other += 1;
  }
  return wide + Math.ceil(other / 4);
}

/** Tokens per minute, or null when the sample is too short to mean anything. */
export function measuredRate(tokens: number, elapsedMs: number): number | null {
  if (!(elapsedMs >= MIN_RATE_MS) || !(tokens >= MIN_RATE_TOKENS)) return null;
  return tokens / (elapsedMs / 60_000);
}

export function streamedText(message: SessionMessage): string {
  let joined = "";
  for (const part of message.parts) if (isTextPart(part)) joined += part.text;
  return joined;
}

export function earliestPartStart(message: SessionMessage): number | undefined {
  let earliest: number | undefined;
  for (const part of message.parts) {
    if (isTextPart(part) && typeof part.startedAt === "number" && (earliest === undefined || part.startedAt < earliest)) {
      earliest = part.startedAt;
    }
  }
  return earliest;
}

/** The rate of an assistant message that just stopped streaming. */
export function rateOfFinishedMessage(message: SessionMessage, now: number): number | null {
  const reported = message.usage?.outputTokens;
  const tokens = typeof reported === "number" && reported > 0 ? reported : estimateTokens(streamedText(message));
  const since = earliestPartStart(message) ?? message.createdAt;
  return measuredRate(tokens, now - since);
}

/** The live rate of a streaming message: at least one second counts as elapsed. */
export function liveRate(message: SessionMessage, now: number): number | null {
  const since = earliestPartStart(message);
  if (since === undefined) return null;
  const minutes = Math.max(1000, now - since) / 60_000;
  return estimateTokens(streamedText(message)) / minutes;
}

export interface ModelSpeedEntry {
  ema: number;
  samples: number;
  updatedAt: number;
}

/** Folds one rate into the stored averages (a new JSON object; unreadable input starts afresh). */
export function foldModelSpeed(stored: unknown, modelKey: string, rate: number, now: number): Record<string, ModelSpeedEntry> {
  const table: Record<string, ModelSpeedEntry> = isRecord(stored) ? { ...(stored as Record<string, ModelSpeedEntry>) } : {};
  const old = table[modelKey];
  const usable = isRecord(old) && typeof old.ema === "number" && Number.isFinite(old.ema);
  table[modelKey] = usable
    ? { ema: old.ema * (1 - MODEL_SPEED_WEIGHT) + rate * MODEL_SPEED_WEIGHT, samples: (Number(old.samples) || 0) + 1, updatedAt: now }
    : { ema: rate, samples: 1, updatedAt: now };
  return table;
}

export function modelKeyOf(meta: Record<string, unknown> | null): string | null {
  const model = meta?.model;
  if (!isRecord(model)) return null;
  const { providerId, modelId } = model;
  return typeof providerId === "string" && typeof modelId === "string" && providerId && modelId ? `${providerId}/${modelId}` : null;
}
