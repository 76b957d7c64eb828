// The sessions list's first page, asked for as soon as the frame mounts so the list can show it
// without a second wait. The sessions list takes it once.
import { agentApi } from "../../foundation/engine";

let pending: Promise<unknown> | null = null;

export function prefetchSessionList(): void {
  const request = agentApi.listSessions!({ workspace: "all", limit: 0 }) as Promise<unknown>;
  // An unused prefetch must not surface as an unhandled rejection; the taker sees the failure.
  request.catch(() => {});
  pending = request;
}

/** The prefetched answer, or null when it was taken already or never asked for. */
export function takeSessionListPrefetch(): Promise<unknown> | null {
  const taken = pending;
  pending = null;
  return taken;
}
