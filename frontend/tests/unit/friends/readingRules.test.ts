// The pure rules of the open thread: reading positions from rectangles, the reading store's
// limits, how a loaded page joins the held history, and whom a visited device answers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { joinHistoryPage, type HeldHistory, type HistoryPage } from "../../../src/friends/workspace/historyPaging";
import { friendMessageAnchor, measureReadingPosition, type AnchorRect } from "../../../src/friends/workspace/readingPosition";
import { friendReadingStore, READING_PREFIX } from "../../../src/friends/workspace/readingStore";
import type { FriendMessage } from "../../../src/friends/workspace/records";
import { replyRequestFor, sendPayload } from "../../../src/friends/workspace/sendPayload";

const rows = (tops: number[]): AnchorRect[] => tops.map((top, n) => ({ key: `sequence:${n + 1}`, seq: n + 1, top, bottom: top + 40 }));

describe("reading position from rectangles", () => {
  // The viewport spans 100..500; the content's bottom decides the distance to the end.
  it.each([
    ["60 px from the end is the bottom", 560, false, rows([100, 150]), { atBottom: true, key: "", seq: 0, offset: 0 }],
    ["61 px from the end is not", 561, false, rows([60, 110, 160]), { atBottom: false, key: "sequence:2", seq: 2, offset: 10 }],
    ["a message ending 1 px below the top does not count", 900, false, rows([61, 102]), { atBottom: false, key: "sequence:2", seq: 2, offset: 2 }],
    ["a message ending 1.5 px below the top counts", 900, false, rows([61.5, 102]), { atBottom: false, key: "sequence:1", seq: 1, offset: -38.5 }],
    ["newer pages pending: never the bottom", 500, true, rows([90, 140]), { atBottom: false, key: "sequence:1", seq: 1, offset: -10 }],
    ["nothing listed reads as the bottom", 900, false, [], { atBottom: true, key: "", seq: 0, offset: 0 }],
  ])("%s", (_name, contentBottom, newerPending, anchors, expected) => {
    expect(measureReadingPosition({ viewport: { top: 100, bottom: 500 }, content: { top: -400, bottom: contentBottom }, anchors, newerPending })).toEqual(expected);
  });

  it("keys a message by its request, else its event, else its sequence", () => {
    expect([{ seq: 3, requestId: "r1", eventId: "e1" }, { seq: 3, eventId: "e1" }, { seq: 3 }].map(friendMessageAnchor)).toEqual([
      "request:r1",
      "event:e1",
      "sequence:3",
    ]);
  });
});

describe("reading store", () => {
  let storage: Map<string, string>;
  beforeEach(() => {
    storage = new Map();
    vi.stubGlobal("localStorage", { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v), removeItem: (k: string) => void storage.delete(k) });
    friendReadingStore.forgetCache();
  });
  afterEach(() => vi.unstubAllGlobals());

  const at = (seq: number) => ({ atBottom: false, key: `request:r${seq}`, seq, offset: -12.5 });

  it("keeps the newest 200 positions, newest first, and selects the last saved conversation", () => {
    for (let n = 1; n <= 201; n += 1) friendReadingStore.save("scope", `person:${n}`, at(n), 1_000 + n);
    friendReadingStore.forgetCache();
    const entries = friendReadingStore.entries("scope");
    expect(entries).toHaveLength(200);
    expect(entries[0]).toEqual({ ...at(201), conversation: "person:201", updatedAt: 1_201 });
    expect(entries.at(-1)!.conversation).toBe("person:2");
    expect(friendReadingStore.selected("scope")).toBe("person:201");
    // Saving again moves the conversation to the front without a second entry.
    friendReadingStore.save("scope", "person:50", { atBottom: true, key: "", seq: 0, offset: 0 });
    expect(friendReadingStore.entries("scope").filter((e) => e.conversation === "person:50")).toHaveLength(1);
    expect(friendReadingStore.entries("scope")[0]!.conversation).toBe("person:50");
  });

  it("drops invalid entries and ignores values over 131,072 characters", () => {
    const good = { ...at(7), conversation: "person:7", updatedAt: 5 };
    storage.set(`${READING_PREFIX}s`, JSON.stringify({
      version: 1,
      selected: "not a conversation",
      entries: [
        good,
        { ...good, conversation: "person:8", extra: 1 },
        { ...good, conversation: "person:9", key: "" },
        { ...good, conversation: "person:10", offset: 100_001 },
        { ...good, conversation: "person:11", seq: 1.5 },
        { ...good, conversation: "person:12", key: "k".repeat(201) },
        { atBottom: true, key: "", seq: 0, offset: 0, conversation: "person:13", updatedAt: 6 },
      ],
    }));
    expect(friendReadingStore.entries("s").map((e) => e.conversation)).toEqual(["person:7", "person:13"]);
    expect(friendReadingStore.selected("s")).toBeNull();

    storage.set(`${READING_PREFIX}big`, JSON.stringify({ version: 1, selected: "person:7", entries: [good], pad: "x".repeat(131_072) }));
    expect(friendReadingStore.entries("big")).toEqual([]);
    expect(friendReadingStore.position("x".repeat(2_049), "person:7")).toBeNull();
  });

  it("holds at most 8 scopes in memory, dropping the oldest", () => {
    for (let n = 1; n <= 9; n += 1) friendReadingStore.selected(`scope-${n}`);
    expect(friendReadingStore.cachedScopes()).toEqual(["scope-2", "scope-3", "scope-4", "scope-5", "scope-6", "scope-7", "scope-8", "scope-9"]);
  });
});

const message = (seq: number, fields: Partial<FriendMessage> = {}): FriendMessage => ({ seq, conversation: "person:2", direction: "in", requestId: `r${seq}`, text: `m${seq}`, ...fields });
const page = (from: number, to: number, cursors: Partial<HistoryPage> = {}): HistoryPage => ({
  messages: Array.from({ length: to - from + 1 }, (_, n) => message(from + n)),
  nextBefore: null,
  nextAfter: null,
  through: to,
  ...cursors,
});

describe("joining a page to the held history", () => {
  const held: HeldHistory = { messages: page(31, 60).messages, before: 31, after: null, awayFromLatest: false };

  it("keeps everything held when a refresh while scrolled up shares nothing with it", () => {
    const joined = joinHistoryPage(held, page(111, 140, { nextBefore: 111 }), { mode: "refresh", first: false, forced: false, atBottom: false });
    expect(joined.messages).toBe(held.messages);
    expect(joined).toMatchObject({ before: 31, after: 60, awayFromLatest: true });
    // The same page at the bottom replaces the list.
    const atBottom = joinHistoryPage(held, page(111, 140, { nextBefore: 111 }), { mode: "refresh", first: false, forced: false, atBottom: true });
    expect(atBottom.messages.map((m) => m.seq)).toEqual(page(111, 140).messages.map((m) => m.seq));
    expect(atBottom).toMatchObject({ before: 111, after: null, awayFromLatest: false });
  });

  it("appends newer and prepends older messages without duplicates", () => {
    const newer = joinHistoryPage({ ...held, after: 60 }, page(55, 84, { nextAfter: 84 }), { mode: "newer", first: false, forced: false, atBottom: false });
    expect(newer.messages.map((m) => m.seq)).toEqual(Array.from({ length: 54 }, (_, n) => 31 + n));
    expect(newer.messages.slice(0, 30).every((m, n) => m === held.messages[n])).toBe(true);
    expect(newer).toMatchObject({ after: 84, awayFromLatest: true });
    const older = joinHistoryPage(held, page(1, 35), { mode: "older", first: false, forced: false, atBottom: true });
    expect(older.messages.map((m) => m.seq)).toEqual(Array.from({ length: 60 }, (_, n) => 1 + n));
    expect(older.before).toBeNull();
  });

  it("replaces the held tail from the page's first sequence, keeping unchanged messages", () => {
    const fresh = page(45, 62);
    fresh.messages = fresh.messages.map((m) => (m.seq === 50 ? { ...m, state: "delivered", attachments: [{ id: "a", name: "x", size: 1, digest: "d" }] } : { ...m }));
    const joined = joinHistoryPage(held, fresh, { mode: "refresh", first: false, forced: false, atBottom: true });
    expect(joined.messages.map((m) => m.seq)).toEqual(Array.from({ length: 32 }, (_, n) => 31 + n));
    const kept = joined.messages.filter((m) => held.messages.includes(m)).map((m) => m.seq);
    expect(kept).toEqual(Array.from({ length: 30 }, (_, n) => 31 + n).filter((seq) => seq !== 50));
  });
});

describe("sending from a thread", () => {
  const HOUR = 3_600_000;
  const now = Date.UTC(2026, 11, 17, 12);
  const visited = "device:20001:10001:dev-1";
  const incoming = (id: string, hoursAgo: number, fields: Partial<FriendMessage> = {}) =>
    message(1, { requestId: id, kind: "device.text", createdAt: new Date(now - hoursAgo * HOUR).toISOString(), conversation: visited, ...fields });

  it.each([
    ["an incoming device text 23 h old", [incoming("q23", 23)], "q23"],
    ["one 25 h old", [incoming("q25", 25)], null],
    ["an expired one", [incoming("qx", 1, { expiredContent: true })], null],
    ["the newest of several", [incoming("old", 5), incoming("new", 2), incoming("out", 1, { direction: "out" })], "new"],
  ])("a visited device answers %s", (_name, messages, expected) => {
    expect(replyRequestFor(visited, "10001", undefined, messages, now)).toBe(expected);
  });

  it("answers the quoted request first, and nothing in a friend's own device thread", () => {
    expect(replyRequestFor(visited, "10001", "quoted", [incoming("q23", 23)], now)).toBe("quoted");
    expect(replyRequestFor("device:10001:20001:dev-9", "10001", undefined, [incoming("q", 1)], now)).toBeNull();
  });

  it("builds the four payload forms", () => {
    const base = { id: "id-1", text: "hi", files: [], reply: null, agentSession: false, target: null, selection: null };
    expect(sendPayload({ ...base, conversation: "person:20001", reply: "q1" })).toEqual({ kind: "reply", body: { request: "q1", text: "hi", idempotencyKey: "id-1" } });
    expect(sendPayload({ ...base, conversation: "person:20001" })).toEqual({ kind: "send", body: { to: "20001", text: "hi", idempotencyKey: "id-1" } });
    const target = { conversationKind: "agent" as const, mode: "new" as const, workspaceId: null, sessionId: null, onMissing: "error" as const };
    const selection = { catalogRevision: "c1", workspaceId: "ws-2", modelRef: null, thinkingLevel: null };
    expect(sendPayload({ ...base, conversation: "device:10001:20001:dev-1", agentSession: true, target, selection })).toEqual({
      kind: "reception",
      body: { to: "20001/dev-1", text: "hi", idempotencyKey: "id-1", sourceSessionId: null, sourceRef: "id-1", workspaceId: "ws-2", execution: selection, target, replyOnMissing: "new", sourceKind: "chat", files: [], uploads: [] },
    });
    const files = [{ key: "k", name: "a.txt", size: 3, path: "/tmp/a.txt", state: "ready" }];
    expect(sendPayload({ ...base, conversation: "person:20001", files })).toEqual({
      kind: "reception",
      body: { to: "20001", text: "hi", idempotencyKey: "id-1", sourceSessionId: null, sourceRef: "id-1", workspaceId: null, replyOnMissing: "new", sourceKind: "chat", files: ["/tmp/a.txt"], uploads: [], fileOnly: true },
    });
  });
});
