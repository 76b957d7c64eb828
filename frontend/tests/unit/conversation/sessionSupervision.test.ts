// The session manager over the real event hub and the fake engine: a leased store follows a
// scripted turn that fails twice on the provider's rate limit; the retry controller (on a manual
// clock) waits out the first failure and rotates the credential on the second, and the turn ends.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { createSessionRuntimeStore, projectStore } from "../../../src/conversation/session";
import { createSessionManager } from "../../../src/conversation/session/manager";
import { createRetryController } from "../../../src/conversation/session/retry/retryController";
import { createAgentEventHub } from "../../../src/foundation/engine";
import { AgentApiError } from "../../../src/foundation/engine/errors";
import { createSseReconnectBackoff } from "../../../src/foundation/sse";
import { startFakeServices, type FakeServices } from "../../support/fakeServices";
import { createManualClock, until } from "../../support/manualClock";
import { fakeEngineCalls } from "./fakeEngineSupport";

let fakes: FakeServices;
beforeAll(async () => {
  fakes = await startFakeServices(["engine"]);
});
afterAll(() => fakes?.stop());
beforeEach(() => fakes.control("engine", "reset", {}));
const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const cleanup of cleanups.splice(0).reverse()) cleanup();
});
const engineUrl = () => fakes.addresses.engine!.url;

async function post(path: string, body: unknown): Promise<unknown> {
  const response = await fetch(`${engineUrl()}${path}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  const answer = (await response.json()) as { error?: { code?: string; message?: string } };
  if (!response.ok) throw new AgentApiError(response.status, { code: answer.error?.code ?? "", message: answer.error?.message ?? "" });
  return answer;
}

describe("a supervised session against the fake engine", () => {
  it("retries a rate-limited turn after 5 s, rotates the credential on the second failure, and ends the turn", async () => {
    const { id: sessionId, workspace } = (await fakes.control("engine", "sessions", { workspace: "/work/demo", script: "retry-rate-limited" })) as { id: string; workspace: string };
    await fakes.control("engine", "rotation", { providerId: "zuvi", answers: [{ body: { rotated: true, serving: { label: "备用账号" } } }] });
    const hubClock = createManualClock();
    const hub = createAgentEventHub({ baseUrl: engineUrl, now: hubClock.now, setTimer: hubClock.setTimer, clearTimer: hubClock.clearTimer, createBackoff: () => createSseReconnectBackoff(() => 0.5) }, () => {});
    cleanups.push(() => hub.dispose());
    const retryClock = createManualClock();
    const manager = createSessionManager({
      createStore: (id) => createSessionRuntimeStore(id, {
        ...fakeEngineCalls(engineUrl, () => id),
        scheduleFrame: (run) => run(),
        toastFn: () => {},
        promptFn: (_id, body, signal) => post(`/agent/sessions/${id}/prompt`, body).then((answer) => (signal.aborted ? Promise.reject(signal.reason) : answer)),
      }),
      subscribeSession: hub.subscribeSession,
      subscribeState: hub.onState,
      subscribeGap: hub.onGap,
      subscribeDirty: hub.onDirty,
      registerRecovery: hub.registerRecovery,
      markDirty: hub.markDirty,
      globalState: hub.state,
      subscribeResume: () => () => {},
      setInterval: () => 0,
      clearInterval: () => {},
      createRetryController: (store) => createRetryController(store, {
        setTimeout: retryClock.setTimer,
        clearTimeout: retryClock.clearTimer,
        rotateCredential: (providerId) => post(`/agent/providers/${providerId}/credential-rotation`, {}),
        toast: () => {},
      }),
    });
    cleanups.push(() => manager.dispose());
    hub.retain();
    cleanups.push(() => hub.release());
    const { store, release } = manager.acquireSessionStore(sessionId, { workspace });
    cleanups.push(release);
    await until(() => hub.state() === "open" && !store.loadingInitial() && !store.internals.state.preferView);
    // The repairs the lease started are over (each runs once more after the one in flight), so no
    // answer from before the turn lands in the middle of it.
    await Promise.all([store.reconcile("full"), store.syncGap(true, "test"), store.convergeQueue()]);

    await store.sendPrompt("修一下登录页");
    await until(() => retryClock.pendingDelays().length === 1);
    expect(retryClock.pendingDelays()).toEqual([5_000]);
    await retryClock.advance(5_000);
    await until(() => projectStore(store.internals.state).timeline.some((entry) => "message" in entry && entry.message === "msg_asst_3") && !store.busy(), 10_000);

    const requests = await fakes.requests("engine");
    const prompts = requests.filter((request) => request.path.endsWith("/prompt")).map((request) => request.body as Record<string, unknown>);
    expect(prompts.map((body) => body.text)).toEqual(["修一下登录页", "/retry", "/retry"]);
    expect(prompts[1]).toMatchObject({ automaticRetry: { ownerEpoch: 1 } });
    expect(requests.filter((request) => request.path.endsWith("/credential-rotation"))).toHaveLength(1);
    // The turn recovered: the rotation state is dropped and the book starts afresh.
    expect(manager.retryController(sessionId)?.rotation()).toBeNull();
    expect(retryClock.pendingDelays()).toEqual([]);
  });
});
