// Engine scripts and the event contract: every script expands to a sound event stream, broken
// script lines fail naming script and line, and the contract check catches what the reducer
// would trip over.
import { readdirSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { checkEngineEvent, checkEngineEventStream } from "../../../src/conversation/checkEngineEvent";
import {
  ENGINE_SCRIPTS_DIR,
  expandEngineScript,
  expandedEvents,
  parseEngineScript,
} from "../../../../tests/fixtures/fake-services/engine-scripts/expandEngineScript.mjs";
import { SCRIPT_ANSWERS } from "./scriptAnswers";

const SCRIPTS = readdirSync(ENGINE_SCRIPTS_DIR)
  .filter((file) => file.endsWith(".jsonl"))
  .map((file) => file.slice(0, -".jsonl".length));

describe("engine scripts", () => {
  it("include the turn the conversation tests start from", () => {
    expect(SCRIPTS).toContain("turn-basic");
  });

  it.each(SCRIPTS)("%s expands to events that pass the contract", (name) => {
    const steps = expandEngineScript(name, { startTs: 1_700_000_000_000, prompt: { text: "修一下登录页" }, answer: SCRIPT_ANSWERS });
    const events = expandedEvents(steps);
    expect(events.length).toBeGreaterThan(3);
    // Holes only where the script leaves them on purpose.
    const holes = steps.filter((step) => step.kind === "fault" && step.fault === "skip-seq").map((step) => (step as { skipped: number }).skipped);
    const problems = checkEngineEventStream(events);
    expect(problems).toEqual(holes.map((hole) => expect.stringContaining(`seq ${hole + 1} does not follow ${hole - 1}`)));
    // Every turn ends idle: a status, or in view mode a frame that is no longer busy.
    const last = events.at(-1)!;
    expect(last.type === "session.view" ? { busy: last.data.busy } : last.data).toMatchObject(
      last.type === "session.view" ? { busy: false } : { status: "idle" },
    );
  });

  it("fill seq, boot, ts, session and workspace, and take a wait's answer from the test", () => {
    const steps = expandEngineScript("turn-basic", {
      sessionId: "ses_1",
      workspace: "/w",
      boot: "boot-a",
      startSeq: 40,
      startTs: 1_000,
      prompt: { text: "hello" },
      answer: (step) => (step.kind === "wait" && step.for === "permission" ? { decision: "deny" } : { answer: [["邮箱密码"]] }),
    });
    const events = expandedEvents(steps);
    expect(events[0]).toMatchObject({ seq: 41, boot: "boot-a", sessionId: "ses_1", workspace: "/w", ts: 1_000 });
    expect(events.map((event) => event.seq)).toEqual(events.map((_, index) => 41 + index));
    expect(events.find((event) => event.type === "message.start")?.data).toMatchObject({ parts: [{ text: "hello" }] });
    expect(events.find((event) => event.type === "permission.resolved")?.data).toEqual({ requestId: "perm_1", decision: "deny" });
    const waits = steps.filter((step) => step.kind === "wait");
    expect(waits.map((step) => [step.kind === "wait" && step.for, step.kind === "wait" && step.requestId])).toEqual([
      ["permission", "perm_1"],
      ["question", "q_1"],
    ]);
  });

  it("apply faults to the stream they expand to", () => {
    const script = parseEngineScript(
      [
        '{"type": "prompt.settled"}',
        '{"directive": "skip-seq"}',
        '{"type": "prompt.settled", "at": 5}',
        '{"directive": "restart"}',
        '{"type": "prompt.settled", "at": 3}',
        '{"type": "notice", "sessionId": null, "data": {"text": "hi"}}',
      ].join("\n"),
      "faults",
    );
    const events = expandedEvents(expandEngineScript(script, { boot: "b", startTs: 100 }));
    expect(events.map(({ seq, boot, ts }) => [seq, boot, ts])).toEqual([
      [1, "b", 100],
      [3, "b", 105],
      [1, "b~r1", 105],
      [2, "b~r1", 105],
    ]);
    expect(events[3]).not.toHaveProperty("sessionId");
  });

  it.each([
    ["not JSON", '{"type": "x"', "bad:2: not JSON"],
    ["no type", '{"data": {}}', "bad:2: no type"],
    ["an unknown directive", '{"directive": "explode"}', 'bad:2: unknown directive "explode"'],
    ["a wait for nothing", '{"directive": "wait", "for": "lunch"}', 'bad:2: wait needs "for"'],
    ["a misspelt key", '{"type": "x", "dat": {}}', 'bad:2: unknown key "dat"'],
    ["a negative offset", '{"type": "x", "at": -1}', "bad:2: `at` must be"],
  ])("reject %s, naming script and line", (_case, line, message) => {
    expect(() => parseEngineScript(`// comment\n${line}`, "bad")).toThrow(message);
  });

  it("reject a wait for an answer no question was asked for", () => {
    const script = parseEngineScript('{"directive": "wait", "for": "question"}', "early");
    expect(() => expandEngineScript(script, { answer: () => ({}) })).toThrow("early:1: nothing to wait for");
  });
});

describe("checkEngineEvent", () => {
  const base = { seq: 1, boot: "b", sessionId: "s", workspace: "/w", ts: 5 };
  it.each([
    ["a sound delta", { ...base, type: "message.delta", data: { messageId: "m", partId: "p", partType: "text", delta: "x" } }, []],
    ["a window event without session", { seq: 1, boot: "b", ts: 5, type: "notice", data: { text: "x" } }, []],
    ["an unknown type", { ...base, type: "message.updated", data: {} }, ['unknown type "message.updated"']],
    ["a missing seq", { ...base, seq: undefined, type: "prompt.settled", data: {} }, ["seq must be a safe integer ≥ 0"]],
    ["a session event without session", { ...base, sessionId: undefined, type: "prompt.settled", data: {} }, ["sessionId must be non-empty text"]],
    ["a part kind in `type`", { ...base, type: "message.end", data: { id: "m", role: "user", createdAt: 1, parts: [{ id: "p", type: "text", text: "x" }] } }, ['data.parts[0].kind undefined is not a part kind']],
    ["a repeated part id", { ...base, type: "message.end", data: { id: "m", role: "assistant", createdAt: 1, parts: [{ id: "p", kind: "text", text: "" }, { id: "p", kind: "thinking", text: "" }] } }, ['data.parts repeats the id "p"']],
    ["a status outside busy and idle", { ...base, type: "session.status", data: { status: "done" } }, ["data.status must be one of busy, idle"]],
    ["a permission of another session", { ...base, type: "permission.requested", data: { requestId: "r", sessionId: "other" } }, ["data.sessionId must be the event's session"]],
    ["a view frame of version 2", { ...base, type: "session.view", data: { version: 2, boot: "b", epoch: "e", revision: 0, kind: "reset" } }, ["view frame version must be 1"]],
  ])("judges %s", (_case, event, problems) => {
    expect(checkEngineEvent(event)).toEqual(problems);
  });

  it("judges a stream: holes and time going back", () => {
    const event = (seq: number, ts: number) => ({ ...base, seq, ts, type: "prompt.settled", data: {} });
    expect(checkEngineEventStream([event(1, 5), event(2, 5), event(4, 4)])).toEqual([
      "#2: seq 4 does not follow 2",
      "#2: ts 4 goes back from 5",
    ]);
  });
});
