import { DEFAULT_LEDGER_POLICY, type EventSink, type LedgerPolicy } from "./ledgerTypes";

export function isValidSinkList(sinks: unknown): sinks is EventSink[] {
  if (!Array.isArray(sinks)) return false;
  const ids = new Set<string>();
  for (const sink of sinks) {
    if (!sink || typeof sink !== "object") return false;
    const { id, apply, idempotent } = sink as Partial<EventSink>;
    if (typeof id !== "string" || id === "" || typeof apply !== "function" || typeof idempotent !== "boolean") return false;
    if (ids.has(id)) return false;
    ids.add(id);
  }
  return true;
}

export function resolvePolicy(policy: Partial<LedgerPolicy> | undefined): LedgerPolicy {
  const merged: LedgerPolicy = { ...DEFAULT_LEDGER_POLICY, ...(policy ?? {}) };
  const positive = (value: unknown) => Number.isSafeInteger(value) && (value as number) > 0;
  const bounded =
    positive(merged.maxPending) &&
    positive(merged.maxReceipts) &&
    positive(merged.maxPendingBytes) &&
    positive(merged.maxFrameBytes) &&
    Number.isInteger(merged.idempotentSinkRetries) &&
    merged.idempotentSinkRetries >= 0 &&
    merged.idempotentSinkRetries <= 2;
  if (!bounded) throw new Error("Invalid event ledger bounds");
  merged.expectContiguous = merged.expectContiguous === true;
  return merged;
}

/** A non-negative safe integer, or undefined. */
export function sequenceOf(value: unknown): number | undefined {
  return Number.isSafeInteger(value) && (value as number) >= 0 ? (value as number) : undefined;
}

const DIGITS = /^\d+$/;

export function sequenceOfId(id: string | undefined): number | undefined {
  if (id === undefined || !DIGITS.test(id)) return undefined;
  return sequenceOf(Number(id));
}
