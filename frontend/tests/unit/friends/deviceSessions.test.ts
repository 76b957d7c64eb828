// Device sessions from a thread's messages: titles, the derived list, the thread narrowed to a
// session, and the binding rules that move the choice as the device answers.
import { describe, expect, it } from "vitest";
import { contextUsage } from "../../../src/friends/sessions/contextUsage";
import {
  bindNewSession,
  deriveDeviceSessions,
  filterBySession,
  sessionTitle,
  type DeviceSession,
  type NewSessionSend,
} from "../../../src/friends/sessions/deviceSessions";
import { chooseIn } from "../../../src/friends/sessions/executionControls";
import type { ExecutionCatalog } from "../../../src/friends/protocol";
import type { FriendMessage } from "../../../src/friends/workspace/records";

const OWNER = "20001";
const DEVICE = "dev-1";
const TARGET = `${OWNER}/${DEVICE}`;
const CONVERSATION = `device:10001:${OWNER}:${DEVICE}`;
const WS = "a".repeat(64);
const at = (minute: number) => new Date(Date.UTC(2026, 11, 17, 8, minute)).toISOString();

let seq = 0;
const out = (requestId: string, text: string, minute: number, target?: Record<string, unknown>, key = `key-${requestId}`): FriendMessage => ({
  seq: ++seq, conversation: CONVERSATION, direction: "out", kind: "device.request", requestId, clientRequestKey: key, text, createdAt: at(minute),
  ...(target ? { routing: { target: { conversationKind: "agent", workspaceId: WS, ...target } } } : {}),
});
const reply = (replyTo: string, sessionId: string, text: string, minute: number): FriendMessage => ({
  seq: ++seq, conversation: CONVERSATION, direction: "in", kind: "device.reply", requestId: `in-${seq}`, replyTo, text, createdAt: at(minute),
  routing: { source: { conversationKind: "agent", accountId: OWNER, deviceId: DEVICE, sessionId, workspaceId: WS, workspaceName: "主工作区" } },
});

function derive(messages: FriendMessage[], hidden: Record<string, boolean> = {}, newSends: NewSessionSend[] = []): DeviceSession[] {
  return deriveDeviceSessions({ messages, peerAccount: OWNER, deviceId: DEVICE, defaultWorkspaceId: WS, hidden, targetKey: TARGET, newSends, untitled: "未命名会话" });
}

function bind(messages: FriendMessage[], choice: { sessionId: string | null; explicitNew: boolean }, newSendIds: string[] = [], newSends: NewSessionSend[] = []) {
  const sessions = derive(messages, {}, newSends);
  return bindNewSession({ sessions, messages, choice, newSendIds: new Set(newSendIds), sendTargets: new Map(), historyLoaded: true });
}

describe("session titles", () => {
  it.each([
    ["  fix\n\tthe   build  ", "fix the build"],
    ["字".repeat(72), "字".repeat(72)],
    ["字".repeat(73), `${"字".repeat(72)}…`],
    ["😀".repeat(80), `${"😀".repeat(72)}…`],
  ])("%j → %j", (text, title) => expect(sessionTitle(text)).toBe(title));
});

describe("deriving and binding device sessions", () => {
  it("shows a new-session send as pending at once, first by its key and then by its request id", () => {
    const row: NewSessionSend = { id: "send-1", text: "写一份周报", createdAt: Date.parse(at(1)), workspaceId: WS };
    const early = bind([], { sessionId: null, explicitNew: true }, ["send-1"], [row]);
    expect(early).toMatchObject({ sessionId: "pending:send-1", explicitNew: true });
    const sent = [out("r-1", "写一份周报", 1, { mode: "new", sessionId: null, onMissing: "error" }, "send-1")];
    const listed = derive(sent, {}, [row]);
    expect(listed.map((s) => s.sessionId)).toEqual(["pending:r-1"]);
    expect(listed[0]).toMatchObject({ pending: true, requestId: "r-1", clientRequestKey: "send-1", title: "写一份周报" });
    // The chosen pending key follows the same send once the daemon named it.
    const renamed = bindNewSession({ sessions: listed, messages: sent, choice: early, newSendIds: new Set(["send-1"]), sendTargets: new Map(), historyLoaded: true });
    expect(renamed.sessionId).toBe("pending:r-1");
  });

  it("moves the choice to the confirmed session of the first reply and clears explicit-new", () => {
    const messages = [out("r-1", "写一份周报", 1, { mode: "new", sessionId: null, onMissing: "error" }, "send-1"), reply("r-1", "s-new", "好的", 2)];
    const bound = bind(messages, { sessionId: "pending:r-1", explicitNew: true }, ["send-1"]);
    expect(bound).toEqual({ sessionId: "s-new", explicitNew: false, settled: ["send-1"] });
    expect(derive(messages)[0]).toMatchObject({ sessionId: "s-new", title: "写一份周报", workspaceName: "主工作区" });
    expect(derive(messages)[0]!.label).toMatch(/^写一份周报 · 主工作区 · \d\d:\d\d$/);
  });

  it("follows a continued session the device had deleted to the session the reply arrived in", () => {
    const messages = [
      out("r-1", "first", 1, { mode: "new", sessionId: null, onMissing: "error" }),
      reply("r-1", "s-old", "ok", 2),
      out("r-2", "more", 3, { mode: "continue", sessionId: "s-old", onMissing: "new" }),
      reply("r-2", "s-fresh", "started over", 4),
    ];
    expect(bind(messages, { sessionId: "s-old", explicitNew: false })).toMatchObject({ sessionId: "s-fresh", explicitNew: false });
  });

  it("keeps a hidden session hidden when new replies arrive, in the list and in the unfiltered thread", () => {
    const hidden = { [`${TARGET}::s-1`]: true };
    const messages = [out("r-1", "a", 1, { mode: "new", sessionId: null, onMissing: "error" }), reply("r-1", "s-1", "x", 2), reply("r-1", "s-1", "y", 9)];
    expect(derive(messages, hidden)).toEqual([]);
    expect(filterBySession(messages, { sessionId: null, explicitNew: false }, new Set(), hidden, TARGET)).toEqual([]);
  });

  it("lists the newest 20 of 25 sessions, pinned order aside", () => {
    const messages = Array.from({ length: 25 }, (_, n) => [out(`q-${n}`, `task ${n}`, n, { mode: "new", sessionId: null, onMissing: "error" }), reply(`q-${n}`, `s-${n}`, "done", n)]).flat();
    const listed = derive(messages);
    expect(listed).toHaveLength(20);
    expect(listed[0]!.sessionId).toBe("s-24");
    expect(listed.at(-1)!.sessionId).toBe("s-5");
  });

  it("narrows the thread by the choice, leaving events out", () => {
    const event: FriendMessage = { seq: ++seq, conversation: CONVERSATION, direction: "event", eventKind: "friend.device.shared" };
    const a = out("r-a", "a", 1, { mode: "new", sessionId: null, onMissing: "error" }, "send-a");
    const aReply = reply("r-a", "s-a", "A", 2);
    const b = out("r-b", "b", 3, { mode: "continue", sessionId: "s-b", onMissing: "new" });
    const messages = [a, aReply, b, event];
    const seqs = (list: FriendMessage[]) => list.map((m) => m.seq);
    const filter = (choice: { sessionId: string | null; explicitNew: boolean }, ids: string[] = []) => seqs(filterBySession(messages, choice, new Set(ids), {}, TARGET));
    expect(filter({ sessionId: null, explicitNew: true }, ["send-a"])).toEqual(seqs([a, aReply]));
    expect(filter({ sessionId: null, explicitNew: true })).toEqual([]);
    expect(filter({ sessionId: "pending:r-a", explicitNew: false })).toEqual(seqs([a, aReply]));
    expect(filter({ sessionId: "s-b", explicitNew: false })).toEqual(seqs([b]));
    expect(filter({ sessionId: null, explicitNew: false })).toEqual(seqs([a, aReply, b]));
  });
});

describe("context usage and the execution choice", () => {
  it("estimates 281,600 characters as 128,000 tokens and 100 %, and nothing as 0", () => {
    const big: FriendMessage = { seq: 1, conversation: CONVERSATION, direction: "out", text: "x".repeat(281_600) };
    expect(contextUsage([big, { seq: 2, conversation: CONVERSATION, direction: "event", text: "ignored" }])).toEqual({
      messages: 1, chars: 281_600, tokens: 128_000, limit: 128_000, percent: 100,
    });
    expect(contextUsage([{ seq: 1, conversation: CONVERSATION, direction: "in", text: "a" }]).tokens).toBe(1);
    expect(contextUsage([]).tokens).toBe(0);
  });

  it("drops a reasoning level the newly chosen model lacks, and the revision once nothing is chosen", () => {
    const deep = "d".repeat(64);
    const fast = "f".repeat(64);
    const catalog: ExecutionCatalog = {
      workspaces: [],
      models: [
        { id: deep, name: "Deep", vision: false, reasoningLevels: ["low", "high"], defaultThinking: "low" },
        { id: fast, name: "Fast", vision: false, reasoningLevels: [], defaultThinking: null },
      ],
      defaults: { workspaceId: null, modelRef: deep, thinkingLevel: "low" },
    };
    const revision = "e".repeat(64);
    const empty = { catalogRevision: null, workspaceId: null, modelRef: null, thinkingLevel: null };
    const high = chooseIn(empty, catalog, revision, "thinkingLevel", "high");
    expect(high).toEqual({ selection: { ...empty, catalogRevision: revision, thinkingLevel: "high" }, levelReset: false });
    const switched = chooseIn(high.selection, catalog, revision, "modelRef", fast);
    expect(switched).toEqual({ selection: { ...empty, catalogRevision: revision, modelRef: fast }, levelReset: true });
    expect(chooseIn(switched.selection, catalog, revision, "modelRef", "").selection).toEqual(empty);
  });
});
