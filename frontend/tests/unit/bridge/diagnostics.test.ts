// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { describeError, diagnosticEvents, recordDiagnosticEvent } from "../../../src/foundation/bridge";

beforeEach(() => {
  window.__ZUVI_DIAGNOSTIC_EVENTS__ = [];
});

describe("diagnostic ring", () => {
  it("keeps the newest 40 events", () => {
    for (let i = 1; i <= 41; i += 1) recordDiagnosticEvent(`event ${i}`);
    const events = diagnosticEvents();
    expect(events).toHaveLength(40);
    expect(events[0]?.message).toBe("event 2");
    expect(events[39]).toMatchObject({ message: "event 41", level: "error", service: "frontend" });
  });

  it("cuts a long message to 4,000 characters plus an ellipsis", () => {
    recordDiagnosticEvent("x".repeat(5000), "warn", "engine");
    const [event] = diagnosticEvents();
    expect(event?.message).toBe(`${"x".repeat(4000)}...`);
    expect(event).toMatchObject({ level: "warn", service: "engine" });
  });
});

describe("describeError", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  const noStack = new TypeError("bad");
  noStack.stack = undefined;
  const foreignStack = new Error("inner");
  foreignStack.stack = "at somewhere";
  const emptyMessage = new Error("");
  emptyMessage.stack = undefined;

  it.each([
    ["a string as it is", "plain", "plain"],
    ["null as the fallback", null, "FB"],
    ["undefined as the fallback", undefined, "FB"],
    ["an object as JSON", { code: 1 }, '{"code":1}'],
    ["an error without stack as its header", noStack, "TypeError: bad"],
    ["an error whose stack lacks the message with header and stack", foreignStack, "Error: inner\nat somewhere"],
    ["an empty error message with the fallback", emptyMessage, "Error: FB"],
    ["an unserialisable object by its text form", circular, "[object Object]"],
  ])("renders %s", (_name, input, expected) => {
    expect(describeError(input, "FB")).toBe(expected);
  });

  it("uses the stack alone when it already contains the message", () => {
    const error = new Error("visible");
    expect(describeError(error, "FB")).toBe(error.stack);
  });
});
