// The engine event as the session store reads it: the envelope of the engine event contract, with
// the stream fields optional (history merges and tests hand in bare events). Payload fields are
// read one by one with the helpers below, so a malformed payload degrades field by field instead
// of failing the event.
import type { EngineEventEnvelope } from "../engineEvents";

export type EngineEvent = Pick<EngineEventEnvelope, "type"> & Partial<Omit<EngineEventEnvelope<string, unknown>, "type">>;

export type Payload = Record<string, unknown>;

export function payloadOf(event: EngineEvent): Payload {
  const data = event.data;
  return data && typeof data === "object" && !Array.isArray(data) ? (data as Payload) : {};
}

export function isRecord(value: unknown): value is Payload {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

export function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

export function nonEmptyText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function finite(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

export function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function count(value: unknown): number {
  return finite(value) ?? 0;
}
