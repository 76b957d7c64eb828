// Session notifications under a scripted hub: which events give a tone and which a desktop
// notification (through the shell's desktop_notify), the throttle, the digest and closed scopes.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { sendDesktopNotification } from "../../../src/foundation/bridge";
import type { EventEnvelope, EventSink, FrameIdentity } from "../../../src/foundation/sse";
import { createPendingRequestCounter } from "../../../src/workspace/notifications/pendingRequests";
import { createSessionNotificationProducers, type SessionNotificationDeps } from "../../../src/workspace/notifications/sessionNotifications";
import { installFakeShell, type FakeShell } from "../support/fakeShell";

const host = globalThis as unknown as { window?: unknown };

interface Script {
  settings: Record<string, unknown>;
  focused: boolean;
  now: number;
  titles: Record<string, string>;
  replies: Record<string, unknown>;
  digest: (text: string) => Promise<string>;
}

let shell: FakeShell;
let script: Script;
let tones: string[];
let sessionReads: string[];

function producers() {
  const deps: SessionNotificationDeps = {
    setting: (path) => script.settings[path],
    documentFocused: () => script.focused,
    now: () => script.now,
    getSession: async (id) => {
      sessionReads.push(id);
      if (!(id in script.titles)) throw new Error("HTTP 404");
      return { title: script.titles[id] };
    },
    getMessages: async (id) => script.replies[id] ?? { messages: [] },
    digest: (_key, text) => script.digest(text),
    notify: (note, signal) => sendDesktopNotification(note, signal),
    playTone: async (kind) => void tones.push(kind),
    openSession: () => {},
  };
  return createSessionNotificationProducers(deps);
}

/** Runs every sink of an event in order, as the hub does, under one scope. */
async function deliver(produce: Array<(event: EventEnvelope) => EventSink[]>, event: EventEnvelope, scope = new AbortController()) {
  const identity = { scope: "test", boot: null, connectionGeneration: 1, ordinal: 1, signal: scope.signal } as FrameIdentity;
  const sinks = produce.flatMap((producer) => producer(event));
  const failures: string[] = [];
  for (const sink of sinks) {
    try {
      await sink.apply({} as never, identity);
    } catch (error) {
      failures.push(`${sink.id}: ${(error as Error).message}`);
    }
  }
  return { ids: sinks.map((sink) => sink.id), failures };
}

const notified = () => shell.calls.filter((call) => call.cmd === "desktop_notify").map((call) => call.args as Record<string, unknown>);
const ended = (sessionId: string, reason: string): EventEnvelope => ({ type: "session.status", sessionId, data: { status: "idle", reason } });
const question = (sessionId: string, title: string, body = ""): EventEnvelope => ({
  type: "question.requested",
  sessionId,
  data: { requestId: `q-${sessionId}`, title, body },
});
const reply = (text: string) => ({
  messages: [
    { role: "user", parts: [{ type: "text", text: "hi" }] },
    { role: "assistant", parts: [{ type: "text", text }] },
    { role: "assistant", parts: [{ type: "tool", name: "bash" }] },
  ],
});

beforeEach(() => {
  host.window = globalThis;
  shell = installFakeShell({ desktop_notify: null });
  script = { settings: {}, focused: false, now: 100_000, titles: { s1: "Report", s2: "Other" }, replies: {}, digest: async (text) => `digest of ${text}` };
  tones = [];
  sessionReads = [];
});
afterEach(() => {
  shell.remove();
  delete host.window;
});

describe("session end", () => {
  it("notifies a completed session with its title, then its digest under the same tag", async () => {
    script.replies.s1 = reply("The answer");
    const { sessionEnd } = producers();
    const { ids, failures } = await deliver([sessionEnd], ended("s1", "completed"));
    expect(failures).toEqual([]);
    expect(ids).toEqual(["sound", "skeleton", "digest"]);
    expect(tones).toEqual(["info"]);
    expect(sessionReads).toEqual(["s1"]);
    expect(notified()).toEqual([
      { title: "会话完成", subtitle: "Report", body: "Report", sessionId: "s1", state: "completed", tag: "zuvi-session-s1" },
      { title: "会话完成", subtitle: "Report", body: "digest of The answer", sessionId: "s1", state: "completed", tag: "zuvi-session-s1" },
    ]);
  });

  it.each([
    ["aborted ends give nothing", { reason: "aborted" }, [], []],
    ["a focused window only plays the tone", { focused: true }, ["info"], []],
    ["errors play the error tone and say so", { reason: "error" }, ["error"], ["会话出错"]],
    ["sound off still notifies", { settings: { "notifications.sound": false } }, [], ["会话完成"]],
    ["session end off gives nothing", { settings: { "notifications.sessionEnd": false } }, [], []],
  ])("%s", async (_name, change: { reason?: string; focused?: boolean; settings?: Record<string, unknown> }, expectedTones, titles) => {
    script.focused = change.focused ?? false;
    script.settings = change.settings ?? {};
    await deliver([producers().sessionEnd], ended("s1", change.reason ?? "completed"));
    expect(tones).toEqual(expectedTones);
    expect(notified().map((note) => note.title)).toEqual(titles);
  });

  it("sends no second notification for a digest equal to the title, a failed digest or no reply", async () => {
    script.replies.s1 = reply("The answer");
    script.digest = async () => "Report";
    await deliver([producers().sessionEnd], ended("s1", "completed"));
    script.digest = async () => Promise.reject(new Error("ttsDigest 空稿或超时"));
    const second = await deliver([producers().sessionEnd], ended("s1", "completed"));
    await deliver([producers().sessionEnd], ended("s2", "completed"));
    expect(second.failures).toEqual([]);
    expect(notified().map((note) => note.body)).toEqual(["Report", "Report", "Other"]);
  });

  it("names an unknown session by its id and cuts a long digest to 96 characters", async () => {
    script.replies.gone = reply("x");
    script.digest = async () => "长".repeat(120);
    await deliver([producers().sessionEnd], ended("gone", "completed"));
    expect(notified().map((note) => note.body)).toEqual(["gone", `${"长".repeat(96)}…`]);
  });

  it("keeps a failing notification service from failing the event", async () => {
    shell.remove();
    shell = installFakeShell({ desktop_notify: new Error("org.freedesktop.Notifications unavailable") });
    script.replies.s1 = reply("The answer");
    const { failures } = await deliver([producers().sessionEnd], ended("s1", "completed"));
    expect(failures).toEqual([]);
    expect(notified()).toHaveLength(2);
  });

  it("stops with event_scope_closed once the scope is aborted", async () => {
    const scope = new AbortController();
    scope.abort();
    const { failures } = await deliver([producers().sessionEnd], ended("s1", "completed"), scope);
    expect(failures).toEqual(["sound: event_scope_closed", "skeleton: event_scope_closed", "digest: event_scope_closed"]);
    expect(tones).toEqual([]);
    expect(notified()).toEqual([]);
  });
});

describe("pending interaction", () => {
  it("throttles a session for 10 s but not the others", async () => {
    const { pendingInteraction } = producers();
    expect((await deliver([pendingInteraction], question("s1", "Pick one"))).ids).toEqual(["throttle", "sound", "notification"]);
    script.now += 5_000;
    expect((await deliver([pendingInteraction], question("s1", "Again"))).ids).toEqual([]);
    expect((await deliver([pendingInteraction], question("s2", "Other"))).ids).toEqual(["throttle", "sound", "notification"]);
    script.now += 5_000;
    expect((await deliver([pendingInteraction], question("s1", "Later"))).ids).toEqual(["throttle", "sound", "notification"]);
    expect(tones).toEqual(["info", "info", "info"]);
    expect(notified().map((note) => [note.title, note.state, note.body])).toEqual([
      ["需要你协助", "pending", "Pick one"],
      ["需要你协助", "pending", "Other"],
      ["需要你协助", "pending", "Later"],
    ]);
  });

  it("joins a question's title and body, cuts at 96 and falls back to the session title", async () => {
    const { pendingInteraction } = producers();
    await deliver([pendingInteraction], question("s1", "a".repeat(100)));
    await deliver([pendingInteraction], question("s2", "  Title ", " Body "));
    await deliver([pendingInteraction], { type: "permission.requested", sessionId: "s3", data: { title: "  ", body: "ignored" } });
    expect(notified().map((note) => note.body)).toEqual([`${"a".repeat(96)}…`, "Title\nBody", "s3"]);
  });

  it("with sound off still notifies; when focused it only plays the tone", async () => {
    script.settings = { "notifications.sound": false };
    expect((await deliver([producers().pendingInteraction], question("s1", "Q"))).ids).toEqual(["throttle", "notification"]);
    script.settings = {};
    script.focused = true;
    expect((await deliver([producers().pendingInteraction], question("s1", "Q"))).ids).toEqual(["throttle", "sound"]);
    script.settings = { "notifications.pendingInteraction": false };
    expect((await deliver([producers().pendingInteraction], question("s1", "Q"))).ids).toEqual([]);
  });
});

describe("pending-request counter", () => {
  it("adds, removes and loads requests, replacing the map on each change", async () => {
    const counter = createPendingRequestCounter();
    const first = counter.requests();
    counter.apply({ type: "permission.requested", sessionId: "s1", data: { requestId: "p1" } });
    counter.apply({ type: "question.requested", sessionId: "s1", data: { requestId: "" } });
    const second = counter.requests();
    expect(second).not.toBe(first);
    counter.apply({ type: "permission.requested", sessionId: "s1", data: { requestId: "p1" } });
    expect(counter.requests()).toBe(second);
    await counter.load({
      listPendingPermissions: async () => ({ requests: [{ sessionId: "s2", requestId: "p2" }, { sessionId: "s1", requestId: "p1" }] }),
      listPendingQuestions: async () => Promise.reject(new Error("HTTP 500")),
    });
    expect([counter.count("s1"), counter.count("s2"), counter.count("s3")]).toEqual([1, 1, 0]);
    counter.apply({ type: "permission.resolved", sessionId: "s1", data: { requestId: "p1" } });
    expect([...counter.requests().keys()]).toEqual(["s2"]);
  });

  it("rebuilds from the engine after missed events: a request answered meanwhile loses its dot", async () => {
    const counter = createPendingRequestCounter();
    counter.apply({ type: "permission.requested", sessionId: "s1", data: { requestId: "p1" } });
    counter.apply({ type: "question.requested", sessionId: "s2", data: { requestId: "q1" } });
    // p1 was answered while the stream was cut; q2 arrives while the lists are on their way.
    let answer!: (value: unknown) => void;
    const rebuilt = counter.rebuild({
      listPendingPermissions: async () => ({ requests: [] }),
      listPendingQuestions: () => new Promise((resolve) => (answer = resolve)),
    });
    counter.apply({ type: "question.requested", sessionId: "s3", data: { requestId: "q2" } });
    answer({ requests: [{ sessionId: "s2", requestId: "q1" }] });
    await rebuilt;
    expect([counter.count("s1"), counter.count("s2"), counter.count("s3")]).toEqual([0, 1, 1]);

    // A failed list drops nothing; an account switch clears everything and drops a rebuild in flight.
    await counter.rebuild({ listPendingPermissions: async () => Promise.reject(new Error("HTTP 500")), listPendingQuestions: async () => ({ requests: [] }) });
    expect(counter.count("s2")).toBe(1);
    const late = counter.rebuild({ listPendingPermissions: async () => ({ requests: [{ sessionId: "s9", requestId: "p9" }] }), listPendingQuestions: async () => ({ requests: [] }) });
    counter.clear();
    await late;
    expect(counter.requests().size).toBe(0);
  });
});
