// When the memory status strip shows: while the memory feature is not ready, and for three
// seconds after its preparation ended.
import type { MemoryReadiness } from "./types";

export const READY_SHOWN_MS = 3_000;

export function stripVisible(readiness: MemoryReadiness | null, readySince: number, now: number): boolean {
  if (!readiness) return false;
  if (readiness.state !== "ready") return true;
  return readySince > 0 && now - readySince < READY_SHOWN_MS;
}
