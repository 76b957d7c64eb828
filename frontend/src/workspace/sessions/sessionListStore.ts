// The sessions list as an immutable value. Sessions change from several sides at once (list
// answers, live engine events, local deletes and renames), so every fact carries the time it is
// about and the store revision it arrived at; a merge then never lets an older answer undo a newer
// fact. Every operation returns a new value, or the same one when nothing changed.

export type SessionStatus = "idle" | "busy";

export interface SessionSummary {
  id: string;
  title?: string;
  status?: SessionStatus;
  workspace?: string;
  createdAt?: number;
  updatedAt?: number;
  lastTerminal?: { reason?: string; [key: string]: unknown };
  friend?: unknown;
  reception?: unknown;
  [key: string]: unknown;
}

export interface SessionEntry {
  readonly summary: SessionSummary;
  readonly summaryAt: number;
  readonly statusAt: number;
  readonly summaryRevision: number;
  readonly statusRevision: number;
}

export interface PendingStatus {
  readonly status: SessionStatus;
  readonly at: number;
  readonly revision: number;
}

export interface Tombstone {
  readonly at: number;
  readonly revision: number;
}

export interface SessionListState {
  readonly entries: ReadonlyMap<string, SessionEntry>;
  readonly order: readonly string[];
  readonly pendingStatuses: ReadonlyMap<string, PendingStatus>;
  readonly deleted: ReadonlyMap<string, Tombstone>;
  readonly revision: number;
}

/** An engine event as the store reads it. */
export interface SessionEvent {
  type: string;
  ts?: unknown;
  sessionId?: unknown;
  data?: unknown;
}

export type EventRelevance = "apply" | "reload" | "ignore";

const SESSION_EVENTS = new Set(["session.created", "session.updated", "session.status", "session.deleted"]);

const isStatus = (value: unknown): value is SessionStatus => value === "idle" || value === "busy";
const finiteOr0 = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

function isSummary(value: unknown): value is SessionSummary {
  if (!value || typeof value !== "object") return false;
  const s = value as Record<string, unknown>;
  return typeof s.id === "string" && s.id !== "" && isStatus(s.status);
}

function sameJson(a: unknown, b: unknown): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

/** `next`, or `previous` itself when both serialise identically (keeps readers from recomputing). */
function keepIfSame(previous: SessionSummary | undefined, next: SessionSummary): SessionSummary {
  return previous && sameJson(previous, next) ? previous : next;
}

function withStatus(summary: SessionSummary, status: SessionStatus | undefined): SessionSummary {
  return summary.status === status ? summary : { ...summary, status };
}

function create(summaries: readonly SessionSummary[], at = 0): SessionListState {
  const entries = new Map<string, SessionEntry>();
  const order: string[] = [];
  for (const summary of summaries) {
    if (entries.has(summary.id)) continue;
    entries.set(summary.id, { summary, summaryAt: at, statusAt: at, summaryRevision: 0, statusRevision: 0 });
    order.push(summary.id);
  }
  return { entries, order, pendingStatuses: new Map(), deleted: new Map(), revision: 0 };
}

function list(store: SessionListState): SessionSummary[] {
  return store.order.map((id) => store.entries.get(id)!.summary);
}

function upsert(store: SessionListState, incoming: SessionSummary, t: number, r: number): SessionListState {
  const id = incoming.id;
  const tombstone = store.deleted.get(id);
  const entry = store.entries.get(id);
  if ((tombstone && t <= tombstone.at) || (entry && t < entry.summaryAt)) return store;

  const pending = store.pendingStatuses.get(id);
  const known = Math.max(entry?.statusAt ?? -Infinity, pending?.at ?? -Infinity);
  let status = incoming.status;
  let statusRevision = r;
  if (known >= t) {
    if (pending && pending.at === known) {
      status = pending.status;
      statusRevision = pending.revision;
    } else {
      status = entry!.summary.status;
      statusRevision = entry!.statusRevision;
    }
  }
  const summary = keepIfSame(entry?.summary, { ...entry?.summary, ...incoming, status });
  const entries = new Map(store.entries);
  entries.set(id, { summary, summaryAt: t, statusAt: Math.max(t, known), summaryRevision: r, statusRevision });
  const pendingStatuses = pending ? withoutKey(store.pendingStatuses, id) : store.pendingStatuses;
  // A session that comes back after its tombstone is live again; the tombstone would otherwise
  // make the next list answer skip it.
  const deleted = tombstone ? withoutKey(store.deleted, id) : store.deleted;
  const order = entry ? store.order : [id, ...store.order];
  return { entries, order, pendingStatuses, deleted, revision: r };
}

function setStatus(store: SessionListState, id: string, status: SessionStatus, t: number, r: number): SessionListState {
  const tombstone = store.deleted.get(id);
  const entry = store.entries.get(id);
  const pending = store.pendingStatuses.get(id);
  if (tombstone && t <= tombstone.at) return store;
  if (t < Math.max(entry?.statusAt ?? -Infinity, pending?.at ?? -Infinity)) return store;
  if (!entry) {
    const pendingStatuses = new Map(store.pendingStatuses);
    pendingStatuses.set(id, { status, at: t, revision: r });
    return { ...store, pendingStatuses, revision: r };
  }
  const entries = new Map(store.entries);
  entries.set(id, { ...entry, summary: withStatus(entry.summary, status), statusAt: t, statusRevision: r });
  return { ...store, entries, revision: r };
}

function remove(store: SessionListState, id: string, t: number, r: number): SessionListState {
  const entry = store.entries.get(id);
  const tombstone = store.deleted.get(id);
  if (entry && (entry.summaryAt > t || entry.statusAt > t)) return store;
  if (tombstone && t < tombstone.at) return store;
  const entries = entry ? withoutKey(store.entries, id) : store.entries;
  const pendingStatuses = store.pendingStatuses.has(id) ? withoutKey(store.pendingStatuses, id) : store.pendingStatuses;
  const order = entry ? store.order.filter((other) => other !== id) : store.order;
  const deleted = new Map(store.deleted);
  deleted.set(id, { at: t, revision: r });
  return { entries, order, pendingStatuses, deleted, revision: r };
}

function applyEvent(store: SessionListState, event: SessionEvent): SessionListState {
  if (!event || !SESSION_EVENTS.has(event.type)) return store;
  const r = store.revision + 1;
  const t = finiteOr0(event.ts);
  const data = (event.data && typeof event.data === "object" ? event.data : {}) as Record<string, unknown>;
  switch (event.type) {
    case "session.created":
    case "session.updated":
      return isSummary(event.data) ? upsert(store, event.data, t, r) : store;
    case "session.status": {
      const id = event.sessionId;
      if (typeof id !== "string" || id === "" || !isStatus(data.status)) return store;
      return setStatus(store, id, data.status, t, r);
    }
    default: {
      const id = typeof data.id === "string" ? data.id : event.sessionId;
      if (typeof id !== "string" || id === "") return store;
      return remove(store, id, t, r);
    }
  }
}

function localDelete(store: SessionListState, id: string): SessionListState {
  const entry = store.entries.get(id);
  const t = Math.max(entry?.summaryAt ?? 0, entry?.statusAt ?? 0, store.deleted.get(id)?.at ?? 0, 0) + 1;
  return remove(store, id, t, store.revision + 1);
}

function mergeOne(store: SessionListState, entries: Map<string, SessionEntry>, fetched: SessionSummary, q: number): void {
  const id = fetched.id;
  const u = finiteOr0(fetched.updatedAt);
  const entry = store.entries.get(id);
  const pending = store.pendingStatuses.get(id);

  const summaryNewer = !!entry && (entry.summaryRevision > q || entry.summaryAt > u);
  const pendingNewer = !!pending && (pending.revision > q || pending.at > u);
  const statusNewer = !!entry && (entry.statusRevision > q || entry.statusAt > u);

  const base = summaryNewer ? entry!.summary : { ...entry?.summary, ...fetched };
  const [status, statusAt, statusRevision] = pendingNewer
    ? [pending!.status, pending!.at, pending!.revision]
    : statusNewer
      ? [entry!.summary.status, entry!.statusAt, entry!.statusRevision]
      : [fetched.status, u, q];
  entries.set(id, {
    summary: keepIfSame(entry?.summary, withStatus(base, status)),
    summaryAt: summaryNewer ? entry!.summaryAt : u,
    summaryRevision: summaryNewer ? entry!.summaryRevision : q,
    statusAt,
    statusRevision,
  });
}

/** Merges a list answer that was asked for when the store's revision was `requestRevision`. */
function mergeList(store: SessionListState, fetched: readonly SessionSummary[], requestRevision: number): SessionListState {
  const merged = new Map<string, SessionEntry>();
  const fetchedOrder: string[] = [];
  for (const summary of fetched) {
    if (!summary || typeof summary.id !== "string" || summary.id === "") continue;
    if (merged.has(summary.id) || store.deleted.has(summary.id)) continue;
    mergeOne(store, merged, summary, requestRevision);
    fetchedOrder.push(summary.id);
  }
  // Sessions the answer lacks stay only when something arrived for them after the request left.
  const kept = store.order.filter((id) => {
    if (merged.has(id)) return false;
    const entry = store.entries.get(id);
    return !!entry && (entry.summaryRevision > requestRevision || entry.statusRevision > requestRevision);
  });
  const entries = new Map<string, SessionEntry>();
  for (const id of kept) entries.set(id, store.entries.get(id)!);
  for (const [id, entry] of merged) entries.set(id, entry);
  let pendingStatuses = store.pendingStatuses;
  for (const id of merged.keys()) {
    if (pendingStatuses.has(id)) pendingStatuses = withoutKey(pendingStatuses, id);
  }
  return { entries, order: [...kept, ...fetchedOrder], pendingStatuses, deleted: store.deleted, revision: store.revision };
}

/** What a session event means for the list shown for `query`. */
function eventRelevance(event: SessionEvent, query: string): EventRelevance {
  if (!event || !SESSION_EVENTS.has(event.type)) return "ignore";
  if (query.trim() === "") return "apply";
  return event.type === "session.created" || event.type === "session.updated" ? "reload" : "apply";
}

function withoutKey<V>(map: ReadonlyMap<string, V>, key: string): Map<string, V> {
  const copy = new Map(map);
  copy.delete(key);
  return copy;
}

export const SessionListStore = { create, list, applyEvent, localDelete, mergeList, eventRelevance } as const;
