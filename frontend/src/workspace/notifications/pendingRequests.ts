// Open questions and permission requests per session, which the sessions list shows as a dot.
// Every change replaces the map, so readers recompute. After the event stream missed events (a
// gap, a reconnect) the map is rebuilt from the engine's lists, so a request answered meanwhile
// loses its dot; an account switch clears it first.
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
    journal?.push(event);
    const sessionId = typeof event.sessionId === "string" ? event.sessionId : "";
    const requestId = (event as { data?: { requestId?: unknown } }).data?.requestId;
    if (!sessionId || typeof requestId !== "string" || requestId === "") return;
    change(sessionId, requestId, REQUESTED.has(type));
  }

  /** The {sessionId, requestId} pairs of one list answer, or null when it is not a list. */
  function pairsOf(answer: PromiseSettledResult<unknown>): Array<[string, string]> | null {
    if (answer.status !== "fulfilled") return null;
    const list = (answer.value as { requests?: unknown } | null)?.requests;
    if (!Array.isArray(list)) return null;
    return (list as Array<{ sessionId?: unknown; requestId?: unknown }>).flatMap((request) =>
      typeof request?.sessionId === "string" && request.sessionId && typeof request.requestId === "string" && request.requestId
        ? [[request.sessionId, request.requestId] as [string, string]]
        : [],
    );
  }

  const fetchAll = (sources: PendingRequestSources) => Promise.allSettled([sources.listPendingPermissions(), sources.listPendingQuestions()]);

  /** Adds every request the engine already holds; a failed list adds nothing. */
  async function load(sources: PendingRequestSources): Promise<void> {
    for (const answer of await fetchAll(sources)) for (const [sessionId, requestId] of pairsOf(answer) ?? []) change(sessionId, requestId, true);
  }

  // Events that arrive while a rebuild's lists are on their way are applied again on top of them.
  let rebuildGeneration = 0;
  let journal: EventEnvelope[] | null = null;

  /** Replaces the map with what the engine holds now. When a list fails nothing is dropped (the
   * other list's requests are added); an older rebuild's answers are dropped for a newer one's. */
  async function rebuild(sources: PendingRequestSources): Promise<void> {
    const generation = ++rebuildGeneration;
    journal = [];
    const answers = await fetchAll(sources);
    if (generation !== rebuildGeneration) return;
    const replay = journal ?? [];
    journal = null;
    const lists = answers.map(pairsOf);
    if (lists.some((list) => list === null)) {
      for (const list of lists) for (const [sessionId, requestId] of list ?? []) change(sessionId, requestId, true);
      return;
    }
    const next = new Map<string, Set<string>>();
    for (const [sessionId, requestId] of lists.flat() as Array<[string, string]>) {
      const ids = next.get(sessionId) ?? new Set<string>();
      ids.add(requestId);
      next.set(sessionId, ids);
    }
    setRequests(next);
    for (const event of replay) apply(event);
  }

  /** Forgets every request (another account signed in); a rebuild in flight is dropped. */
  function clear(): void {
    rebuildGeneration += 1;
    journal = null;
    if (requests().size > 0) setRequests(new Map());
  }

  return {
    requests,
    apply,
    load,
    rebuild,
    clear,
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
export const rebuildPendingRequests = windowCounter.rebuild;
export const clearPendingRequests = windowCounter.clear;
export const addPendingRequest = windowCounter.add;
