// Driving the fake engine's scripted sessions from tests: answering a script's waits the way a
// client would, until the script has ended, and a store's engine calls made to the fake.
import type { SessionRuntimeStoreOptions } from "../../../src/conversation/session";
import { AgentApiError } from "../../../src/foundation/engine/errors";
import { SCRIPT_ANSWERS } from "./scriptAnswers";

const post = async (url: string, body: unknown) => {
  const response = await fetch(url, { method: "POST", body: JSON.stringify(body), headers: { "content-type": "application/json" } });
  return { status: response.status, body: await response.json() };
};

/**
 * Answers the script's waits as SCRIPT_ANSWERS does, through the client's own routes, until the
 * script has ended; `onPause` runs before a pause is resumed. Answers the engine's answers to
 * the prompts it sent.
 */
export async function answerWaitsUntilDone(engineUrl: string, sessionId: string, onPause: () => Promise<void> = async () => {}): Promise<unknown[]> {
  const promptAnswers: unknown[] = [];
  for (;;) {
    const { body: state } = await post(`${engineUrl}/__fixture/script-state`, { sessionId });
    if (!state.running) return promptAnswers;
    if (state.paused) {
      await onPause();
      await post(`${engineUrl}/__fixture/resume`, { sessionId });
    }
    const waiting = state.waiting as { for: string; requestId: string | null } | null;
    if (waiting) {
      const answer = SCRIPT_ANSWERS({ kind: "wait", for: waiting.for as never, requestId: waiting.requestId ?? undefined, at: 0, line: 0 });
      if (waiting.for === "permission") await post(`${engineUrl}/agent/permissions/${waiting.requestId}`, answer);
      else if (waiting.for === "question") await post(`${engineUrl}/agent/questions/${waiting.requestId}`, answer);
      else if (waiting.for === "prompt") promptAnswers.push((await post(`${engineUrl}/agent/sessions/${sessionId}/prompt`, answer)).body);
      else await post(`${engineUrl}/agent/sessions/${sessionId}/abort`, answer);
    }
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

/**
 * The store's engine calls, made to the fake engine over HTTP for `sessionId` (a thunk, so one
 * set serves a test's changing session); a failure becomes the client's AgentApiError.
 */
export function fakeEngineCalls(engineUrl: () => string, sessionId: () => string, limit = 30): SessionRuntimeStoreOptions {
  async function call(path: string, signal: AbortSignal, workspace?: string): Promise<unknown> {
    const headers: Record<string, string> = workspace ? { "x-tovu-workspace": encodeURIComponent(workspace) } : {};
    const response = await fetch(`${engineUrl()}${path}`, { signal, headers });
    const body = (await response.json()) as { error?: { code?: string; message?: string } };
    if (!response.ok) throw new AgentApiError(response.status, { code: body.error?.code ?? "", message: body.error?.message ?? "" });
    return body;
  }
  const session = () => `/agent/sessions/${sessionId()}`;
  return {
    fetchLastPage: (_id, signal) => call(`${session()}/messages?limit=${limit}&view=1`, signal),
    fetchOlder: (_id, cursor, signal) => call(`${session()}/messages?limit=${limit}&cursor=${cursor}&view=1`, signal),
    fetchAfter: (_id, after, signal) => call(`${session()}/messages?limit=200&after=${after}&view=1`, signal),
    reconcileFn: (_id, mode, signal) => call(`${session()}/reconcile?mode=${mode}`, signal),
    sessionFn: (_id, signal) => call(session(), signal),
    todosFn: (_id, signal) => call(`/agent/todos?sessionId=${sessionId()}`, signal),
    queueSnapshotFn: (_id, signal) => call(`${session()}/queue`, signal),
    pendingPermissionsFn: (workspace, signal) => call("/agent/permissions", signal, workspace),
    pendingQuestionsFn: (workspace, signal) => call("/agent/questions", signal, workspace),
  };
}
