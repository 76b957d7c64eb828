// Asking one attention source: under its name, within its time limit, giving up with the run.
import type { Language } from "../../../foundation/i18n/language";

export interface Timers {
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export const SOURCE_TIMEOUT_MS = 12_000;
export const RECOMMENDATIONS_TIMEOUT_MS = 32_000;

export class SourceTimeoutError extends Error {
  constructor() {
    super("source timeout");
    this.name = "SourceTimeoutError";
  }
}

/** One collecting run's asking: failures and time-outs are listed by source name; an abort of
 * the run gives nothing and lists nothing. */
export function createSourceAsker(timers: Timers, signal: AbortSignal) {
  const errors: string[] = [];
  async function ask<T>(name: string, call: (signal: AbortSignal) => Promise<T>, timeoutMs = SOURCE_TIMEOUT_MS): Promise<T | undefined> {
    if (signal.aborted) return undefined;
    const own = new AbortController();
    const forward = () => own.abort(signal.reason);
    signal.addEventListener("abort", forward, { once: true });
    let timer: unknown;
    const timeout = new Promise<never>((_, reject) => {
      timer = timers.setTimer(() => {
        own.abort(new SourceTimeoutError());
        reject(new SourceTimeoutError());
      }, timeoutMs);
    });
    const aborted = new Promise<never>((_, reject) => own.signal.addEventListener("abort", () => reject(own.signal.reason), { once: true }));
    try {
      return await Promise.race([call(own.signal), timeout, aborted]);
    } catch {
      if (!signal.aborted && !errors.includes(name)) errors.push(name);
      return undefined;
    } finally {
      timers.clearTimer(timer);
      signal.removeEventListener("abort", forward);
    }
  }
  return { ask, errors, addError: (name: string) => void (errors.includes(name) || errors.push(name)) };
}

/** Runs `work` over the items, at most `limit` at a time, in order of start. */
export async function eachLimited<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const lane = async () => {
    while (next < items.length) {
      const item = items[next++]!;
      await work(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
}

export const pick = <T>(language: Language, zh: T, en: T): T => (language === "zh" ? zh : en);
