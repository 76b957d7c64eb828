// The sessions list's first page, asked for as soon as the frame mounts so the list can show it
// without a second wait. The sessions list takes it once, while it is fresh.
import { agentApi } from "../../foundation/engine";

export const PREFETCH_FRESH_MS = 30_000;

let pending: { request: Promise<unknown>; startedAt: number } | null = null;

/** Starts the list call unless one started within the last 30 s. */
export function prefetchSessionList(now = Date.now()): void {
  if (pending && now - pending.startedAt < PREFETCH_FRESH_MS) return;
  const request = agentApi.listSessions!({ workspace: "all", limit: 0 }) as Promise<unknown>;
  const entry = { request, startedAt: now };
  // A failed prefetch is forgotten; an unused one must not surface as an unhandled rejection.
  request.catch(() => {
    if (pending === entry) pending = null;
  });
  pending = entry;
}

/** The prefetched answer when it is at most 30 s old; null when taken already, stale or never asked for. */
export function takeSessionListPrefetch(now = Date.now()): Promise<unknown> | null {
  const taken = pending;
  pending = null;
  return taken && now - taken.startedAt <= PREFETCH_FRESH_MS ? taken.request : null;
}
