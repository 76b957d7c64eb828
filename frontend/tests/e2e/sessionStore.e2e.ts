// The session store in a real browser, fed by the fake engine's event stream through the window's
// event hub: the inspector must show the projection the same events give in Node.
import { describe, expect, it } from "vitest";
import { createSessionRuntimeStore, projectStore, type EngineEvent } from "../../src/conversation/session";
import { presetFakeShell, useTestBed } from "./support/browser";

const bed = useTestBed({ serve: "harness", services: ["engine", "daemon"] });
const SESSION = "ses_inspect";

function turn(): EngineEvent[] {
  const at = (type: string, data: Record<string, unknown>, ts: number): EngineEvent => ({ type, sessionId: SESSION, ts, data });
  return [
    at("session.status", { status: "busy", turnStartedAt: 100 }, 100),
    at("message.end", { id: "u1", role: "user", createdAt: 100, parts: [{ id: "u1t", type: "text", text: "你好" }] }, 101),
    at("message.start", { id: "a1", role: "assistant", createdAt: 102, parts: [] }, 102),
    at("message.delta", { messageId: "a1", partId: "p1", partType: "text", delta: "Hello" }, 103),
    at("message.delta", { messageId: "a1", partId: "p1", partType: "text", delta: " there" }, 104),
    at("tool.start", { toolCallId: "c1", tool: "read", messageId: "a1", startedAt: 105 }, 105),
    at("tool.end", { toolCallId: "c1", status: "success", result: "ok" }, 106),
    at("message.end", { id: "a1", role: "assistant", createdAt: 102, parts: [{ id: "p1", type: "text", text: "Hello there" }] }, 107),
    at("session.status", { status: "idle", reason: "completed" }, 108),
  ];
}

function expectedProjection(events: EngineEvent[]): unknown {
  const store = createSessionRuntimeStore(SESSION, { scheduleFrame: () => {}, toastFn: () => {} });
  for (const event of events) store.applyEvent(event);
  store.flushDeltas();
  const projection = projectStore(store.internals.state);
  store.dispose();
  return projection;
}

describe("session store inspector", () => {
  it("shows the projection of a turn streamed by the engine", async () => {
    const page = await bed.newPage();
    await presetFakeShell(page, bed.serviceShellAnswers());
    await bed.openHarness(page);
    await page.evaluate(async (sessionId) => {
      await window.__harness.bridge.initializeDesktopRuntime();
      window.__harness.sessionStore.mountStoreInspector({ sessionId });
    }, SESSION);
    await page.waitForFunction(() => window.__harness.engine.agentEventHubState() === "open");
    const events = turn();
    for (const event of events) await bed.fakes.control("engine", "push", { data: event });

    const expected = expectedProjection(events);
    await expect
      .poll(async () => JSON.parse((await page.getByTestId("store-projection").textContent()) ?? "null"))
      .toEqual(expected);
    expect(expected).toMatchObject({ busy: false, tools: { c1: "success" } });
    await page.close();
  });
});
