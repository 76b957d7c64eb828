// The "ask" dot reads, and the list's per-workspace answers feed, the notifications' counter.
import { addPendingRequest, pendingRequestCount } from "../notifications/pendingRequests";

export interface PendingRequestCounter {
  /** Adds a request the engine reported open (per-workspace lists of the sessions list). */
  addPendingRequest(sessionId: string, requestId: string): void;
  /** Open requests of a session, 0 when none; read inside a reactive scope it follows changes. */
  pendingRequestCount(sessionId: string): number;
}

const windowCounter: PendingRequestCounter = { addPendingRequest, pendingRequestCount };

export const pendingRequestCounter = (): PendingRequestCounter => windowCounter;
