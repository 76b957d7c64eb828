// Checks of records exchanged with the friends bridge. Each raises the specific
// FriendProtocolError code at the first breach and never repairs anything.
import { FriendProtocolError } from "./errors";
import { isDigest, isIdentifier, isPlainRecord } from "./grammars";

/** The record must be a plain object whose keys are exactly `fields`. */
export function requireExactFields(record: unknown, fields: readonly string[]): Record<string, unknown> {
  if (!isPlainRecord(record)) throw new FriendProtocolError("invalid_envelope");
  const keys = Object.keys(record);
  if (keys.length !== fields.length || !fields.every((field) => Object.hasOwn(record, field))) {
    throw new FriendProtocolError("unknown_or_missing_field");
  }
  return record;
}

export function requireIdentifier(value: unknown): string {
  if (!isIdentifier(value)) throw new FriendProtocolError("invalid_identifier");
  return value;
}

/** A safe integer within [min, max]; negative zero is refused. */
export function requireIntegerInRange(value: unknown, min: number, max: number): number {
  if (typeof value !== "number" || !Number.isSafeInteger(value) || Object.is(value, -0) || value < min || value > max) {
    throw new FriendProtocolError("invalid_number");
  }
  return value;
}

export function requireDigest(value: unknown): string {
  if (!isDigest(value)) throw new FriendProtocolError("invalid_digest");
  return value;
}
