// Open questions and permission requests per session, which the sessions list shows as a dot.
// Every change replaces the map, so readers recompute.
import { createSignal } from "solid-js";
import type { EventEnvelope } from "../../foundation/sse";

export type PendingRequestMap = ReadonlyMap<string, ReadonlySet<string>>;

export interface PendingRequestSources {
  listPendingPermissions(): Promise<unknown>;
  listPendingQuestions(): Promise<unknown>;
}

const REQUESTED = new Set(["question.requested", "permission.requested"]);
const RESOLVED = new Set(["question.resolved", "permission.resolved"]);

export function createPendingRequestCounter() {
  const [requests, setRequests] = createSignal<PendingRequestMap>(new Map());

  function change(sessionId: string, requestId: string, add: boolean): void {
    const current = requests();
    const has = current.get(sessionId)?.has(requestId) === true;
    if (has === add) return;
    const next = new Map(current);
    const ids = new Set(current.get(sessionId) ?? []);
    if (add) ids.add(requestId);
    else ids.delete(requestId);
    if (ids.size > 0) next.set(sessionId, ids);
    else next.delete(sessionId);
    setRequests(next);
  }

  function apply(event: EventEnvelope): void {
    const type = String(event.type);
    if (!REQUESTED.has(type) && !RESOLVED.has(type)) return;
    const sessionId = typeof event.sessionId === "string" ? event.sessionId : "";
    const requestId = (event as { data?: { requestId?: unknown } }).data?.requestId;
    if (!sessionId || typeof requestId !== "string" || requestId === "") return;
    change(sessionId, requestId, REQUESTED.has(type));
  }

  /** Adds every request the engine already holds; a failed list adds nothing. */
  async function load(sources: PendingRequestSources): Promise<void> {
    const answers = await Promise.allSettled([sources.listPendingPermissions(), sources.listPendingQuestions()]);
    for (const answer of answers) {
      if (answer.status !== "fulfilled") continue;
      const list = (answer.value as { requests?: unknown } | null)?.requests;
      if (!Array.isArray(list)) continue;
      for (const request of list as Array<{ sessionId?: unknown; requestId?: unknown }>) {
        if (typeof request?.sessionId === "string" && request.sessionId && typeof request.requestId === "string" && request.requestId) {
          change(request.sessionId, request.requestId, true);
        }
      }
    }
  }

  return {
    requests,
    apply,
    load,
    /** Adds a request the engine reported open (the sessions list's per-workspace answers). */
    add: (sessionId: string, requestId: string) => change(sessionId, requestId, true),
    count: (sessionId: string) => requests().get(sessionId)?.size ?? 0,
  };
}

const windowCounter = createPendingRequestCounter();
/** The window's map: session id → ids of its open requests. */
export const pendingRequests = windowCounter.requests;
export const pendingRequestCount = windowCounter.count;
export const applyPendingRequestEvent = windowCounter.apply;
export const loadPendingRequests = windowCounter.load;
export const addPendingRequest = windowCounter.add;
