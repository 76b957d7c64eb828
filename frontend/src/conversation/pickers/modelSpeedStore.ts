// Measured output speed per model: an exponential moving average in tokens per minute, kept in
// local storage, read once per page and kept in memory so the picker's labels follow new samples.
import { createSignal } from "solid-js";
import { readStoredJson, writeStoredJson } from "../../foundation/bridge/storage";
import { foldModelSpeed, measuredRate, MODEL_SPEED_KEY, type ModelSpeedEntry } from "../session/speed";

type SpeedTable = Record<string, ModelSpeedEntry>;

function usableEntries(stored: unknown): SpeedTable {
  const table: SpeedTable = {};
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return table;
  for (const [key, entry] of Object.entries(stored as Record<string, unknown>)) {
    const { ema, samples, updatedAt } = (entry ?? {}) as Partial<ModelSpeedEntry>;
    if (typeof ema !== "number" || !Number.isFinite(ema) || ema <= 0 || !(Number(samples) >= 1)) continue;
    table[key] = { ema, samples: Number(samples), updatedAt: Number(updatedAt) || 0 };
  }
  return table;
}

const [table, setTable] = createSignal<SpeedTable | null>(null);

function speeds(): SpeedTable {
  const known = table();
  if (known) return known;
  const read = usableEntries(readStoredJson(MODEL_SPEED_KEY));
  setTable(read);
  return read;
}

/** Folds one rate (tokens per minute) into the average of `key` ("provider/model") and stores it. */
export function recordModelSpeed(key: string, tokensPerMinute: number, time: number): void {
  if (!key || !Number.isFinite(tokensPerMinute) || tokensPerMinute <= 0) return;
  const next = foldModelSpeed(speeds(), key, tokensPerMinute, time);
  setTable(next);
  writeStoredJson(MODEL_SPEED_KEY, next);
}

/** Records a sample of `tokens` written in `durationMs`, unless it is too short to mean anything. */
export function recordSpeedSample(key: string, tokens: number, durationMs: number, time: number): boolean {
  const rate = measuredRate(tokens, durationMs);
  if (rate === null) return false;
  recordModelSpeed(key, rate, time);
  return true;
}

/** The average in hundreds of tokens per minute with one decimal ("42.5"), or null. */
export function modelSpeedLabel(providerId: string, modelId: string): string | null {
  const entry = speeds()[`${providerId}/${modelId}`];
  return entry ? (entry.ema / 100).toFixed(1) : null;
}

export const ModelSpeedStore = { recordModelSpeed, recordSpeedSample, modelSpeedLabel };

/** Forgets what was read, so the next use reads the storage again. */
export function resetModelSpeedStoreForTests(): void {
  setTable(null);
}
