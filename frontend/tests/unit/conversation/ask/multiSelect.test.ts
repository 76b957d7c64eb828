// The multi-select drive against the fake engine: the engine asks one option at a time and shows
// the current selection; the drive toggles the difference, then sends the done option.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { EngineEvent, SessionRuntimeStore } from "../../../../src/conversation/session";
import { createAgentEventHub } from "../../../../src/foundation/engine";
import { AgentApiError } from "../../../../src/foundation/engine/errors";
import { startFakeServices, type FakeServices } from "../../../support/fakeServices";
import { until } from "../../../support/manualClock";
import { makeStore } from "../sessionStoreSupport";

let fakes: FakeServices;
beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());

const engineUrl = () => fakes.addresses.engine!.url;

async function answerQuestion(requestId: string, answer: unknown, signal: AbortSignal): Promise<unknown> {
  const response = await fetch(`${engineUrl()}/agent/questions/${encodeURIComponent(requestId)}`, {
    method: "POST", signal, headers: { "content-type": "application/json" }, body: JSON.stringify({ answer }),
  });
  const body = (await response.json()) as { error?: { code?: string; message?: string } };
  if (!response.ok) throw new AgentApiError(response.status, { code: body.error?.code ?? "", message: body.error?.message ?? "" });
  return body;
}

describe("multi-select drive against the fake engine", () => {
  let sessionId: string;
  let store: SessionRuntimeStore;
  let closeHub: () => void;

  beforeEach(async () => {
    await fakes.control("engine", "reset", {});
    ({ id: sessionId } = (await fakes.control("engine", "sessions", { workspace: "/work/demo", script: "ask-multi-select" })) as { id: string });
    store = makeStore({ answerQuestionFn: answerQuestion }, {}, sessionId).store;
    // Events reach the store through its sinks, as the session manager delivers them.
    const hub = createAgentEventHub({ baseUrl: engineUrl, ticket: async () => null }, () => {});
    const signal = new AbortController().signal;
    hub.subscribe((envelope) => {
      const event = envelope as unknown as EngineEvent;
      if (event.sessionId !== sessionId) return;
      for (const sink of store.eventApplicationSinks(event)) void Promise.resolve(sink.apply({} as never, { signal } as never)).catch(() => {});
    });
    hub.retain();
    closeHub = () => hub.dispose();
    await until(() => hub.state() === "open");
    await fakes.control("engine", "run", { sessionId, pace: false });
    await until(() => store.internals.state.interactions.has("q_m1"));
  });
  afterEach(() => {
    closeHub();
    store.dispose();
  });

  const sentAnswers = async () =>
    (await fakes.requests("engine"))
      .filter((request) => request.method === "POST" && request.path.startsWith("/agent/questions/"))
      .map((request) => [request.path.slice("/agent/questions/".length), (request.body as { answer: unknown }).answer]);

  it("changing {a, b} to {b, c} answers a, then c on the next prompt, then the done option", async () => {
    await store.resolveQuestionMulti("q_m1", ["b", "c"], "完成");
    expect(store.internals.state.interactions.get("q_m1")!.resolved).toEqual({ answer: ["b", "c"], selectionPending: true });
    await until(async () => (await sentAnswers()).length === 3);
    expect(await sentAnswers()).toEqual([["q_m1", "a"], ["q_m2", "c"], ["q_m3", "✔ Done selecting"]]);
    // The call's own result settles the question.
    await until(() => store.internals.state.tools.get("call_ask_m")?.status === "success");
    await until(() => store.internals.state.interactions.get("q_m1")!.selectionSubmission!.finalized);
    expect(store.internals.state.interactions.get("q_m1")!.resolved).toEqual({ answer: ["b", "c"] });
    expect(store.internals.state.multiSelect).toBeNull();
  });

  it("a 400 on a later send finalizes the submission and invalidates the question", async () => {
    await fakes.control("engine", "script", { method: "POST", path: "/agent/questions/q_m2", status: 400, body: { error: { code: "bad_answer", message: "no" } }, times: 1 });
    await store.resolveQuestionMulti("q_m1", ["b", "c"], "完成");
    await until(() => store.internals.state.interactions.get("q_m1")!.resolved !== undefined && "invalidated" in store.internals.state.interactions.get("q_m1")!.resolved!);
    const interaction = store.internals.state.interactions.get("q_m1")!;
    expect(interaction.selectionSubmission).toMatchObject({ finalized: true, selections: [] });
    expect(store.internals.state.multiSelect).toBeNull();
  });

  it("an answer the engine no longer takes (404) invalidates the question; other failures reach the caller", async () => {
    store.applyEvent({ type: "question.requested", sessionId, data: { requestId: "q_gone", sessionId, kind: "input", title: "名字？" } });
    await store.resolveQuestion("q_gone", "小明");
    expect(store.internals.state.interactions.get("q_gone")!.resolved).toEqual({ invalidated: true });
    await fakes.control("engine", "script", { method: "POST", path: "/agent/questions/q_m1", status: 500, body: { error: { code: "boom", message: "坏了" } }, times: 1 });
    await expect(store.resolveQuestion("q_m1", "a")).rejects.toThrow("坏了");
    expect(store.internals.state.interactions.get("q_m1")!.resolved).toBeUndefined();
  });

  it("a question of another session is refused", async () => {
    store.internals.state.interactions.get("q_m1")!.request.sessionId = "ses_other";
    await expect(store.resolveQuestionMulti("q_m1", ["a"], "完成")).rejects.toThrow("question_owner_changed");
  });
});
