import { describe, expect, it } from "vitest";
import { SessionListStore, type SessionListState, type SessionSummary } from "../../../../src/workspace/sessions/sessionListStore";

const s = (id: string, extra: Partial<SessionSummary> = {}): SessionSummary => ({
  id, title: id, status: "idle", workspace: "/w", createdAt: 1, updatedAt: 10, ...extra,
});
const ev = (type: string, ts: number, fields: { sessionId?: string; data?: unknown }) => ({ type, ts, ...fields });
const status = (id: string, st: string, ts: number) => ev("session.status", ts, { sessionId: id, data: { status: st } });
const statusOf = (store: SessionListState, id: string) => store.entries.get(id)?.summary.status;

describe("SessionListStore", () => {
  it.each([
    // A status that arrives before its session; the list was asked for after it (q = 1).
    { name: "older list answer keeps the early busy", updatedAt: 50, expected: "busy" },
    { name: "newer list answer gives the list's status", updatedAt: 200, expected: "idle" },
  ])("$name", ({ updatedAt, expected }) => {
    let store = SessionListStore.create([]);
    store = SessionListStore.applyEvent(store, status("x", "busy", 100));
    expect(store.pendingStatuses.get("x")?.status).toBe("busy");
    store = SessionListStore.mergeList(store, [s("x", { updatedAt, status: "idle" })], store.revision);
    expect(statusOf(store, "x")).toBe(expected);
    expect(store.pendingStatuses.size).toBe(0);
  });

  it("a list requested before a rename does not undo it", () => {
    let store = SessionListStore.create([s("x", { title: "old" })], 10);
    const q = store.revision;
    store = SessionListStore.applyEvent(store, ev("session.updated", 15, { data: s("x", { title: "new" }) }));
    // The answer was written before the rename but carries a later clock than the event.
    store = SessionListStore.mergeList(store, [s("x", { title: "old", updatedAt: 20 })], q);
    expect(store.entries.get("x")!.summary.title).toBe("new");
  });

  it("a local delete wins over a list answer that was in flight, and its tombstone blocks older events", () => {
    let store = SessionListStore.create([s("x"), s("y")], 10);
    const q = store.revision;
    store = SessionListStore.localDelete(store, "x");
    expect(store.deleted.get("x")).toEqual({ at: 11, revision: 1 });
    store = SessionListStore.mergeList(store, [s("x", { updatedAt: 99 }), s("y")], q);
    expect(SessionListStore.list(store).map((x) => x.id)).toEqual(["y"]);
    for (const event of [ev("session.updated", 11, { data: s("x") }), status("x", "busy", 5)]) {
      expect(SessionListStore.applyEvent(store, event)).toBe(store);
    }
  });

  it("merge keeps sessions that changed after the request and drops the rest", () => {
    let store = SessionListStore.create([s("old"), s("gone")], 10);
    const q = store.revision;
    store = SessionListStore.applyEvent(store, ev("session.created", 30, { data: s("fresh") }));
    expect(store.order).toEqual(["fresh", "old", "gone"]);
    store = SessionListStore.mergeList(store, [s("old"), s("old")], q);
    expect(store.order).toEqual(["fresh", "old"]);
    expect(store.entries.has("gone")).toBe(false);
  });

  it("events: upsert overlays, equal summaries keep their object, stale and bad events change nothing", () => {
    let store = SessionListStore.create([s("x", { title: "a", extra: 1 })], 10);
    const before = store.entries.get("x")!.summary;
    const same = SessionListStore.applyEvent(store, ev("session.updated", 10, { data: s("x", { title: "a", extra: 1 }) }));
    expect(same.entries.get("x")!.summary).toBe(before);
    store = SessionListStore.applyEvent(store, ev("session.updated", 20, { data: { id: "x", title: "b", status: "idle" } }));
    expect(store.entries.get("x")!.summary).toMatchObject({ title: "b", extra: 1 });
    store = SessionListStore.applyEvent(store, status("x", "busy", 30));
    // An update stamped before the status keeps the known status.
    store = SessionListStore.applyEvent(store, ev("session.updated", 25, { data: s("x", { title: "c", status: "idle" }) }));
    expect(store.entries.get("x")!.summary).toMatchObject({ title: "c", status: "busy" });
    for (const event of [
      ev("session.updated", 5, { data: s("x", { title: "stale" }) }),
      ev("session.updated", 40, { data: { id: "", status: "idle" } }),
      ev("session.updated", 40, { data: { id: "x", status: "done" } }),
      status("x", "idle", 29),
      ev("session.deleted", 1, { sessionId: "x" }),
      ev("message.updated", 50, { sessionId: "x" }),
    ]) {
      expect(SessionListStore.applyEvent(store, event)).toBe(store);
    }
    store = SessionListStore.applyEvent(store, ev("session.deleted", 50, { sessionId: "ignored", data: { id: "x" } }));
    expect(store.entries.has("x")).toBe(false);
  });

  it.each([
    { type: "session.created", query: "", expected: "apply" },
    { type: "session.created", query: " a ", expected: "reload" },
    { type: "session.updated", query: "a", expected: "reload" },
    { type: "session.status", query: "a", expected: "apply" },
    { type: "session.deleted", query: "a", expected: "apply" },
    { type: "message.updated", query: "", expected: "ignore" },
  ])("relevance of $type with query '$query' is $expected", ({ type, query, expected }) => {
    expect(SessionListStore.eventRelevance({ type }, query)).toBe(expected);
  });
});
