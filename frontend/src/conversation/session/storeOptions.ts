// Construction options of a session store with their defaults: the engine calls, the clock,
// the frame scheduler, time limits and the toast. Tests replace any of them.
import { agentApi } from "../../foundation/engine/agentApi";
import { createClientRequestId } from "../../foundation/engine/ids";
import { consumePrefetchedLastPage } from "../../foundation/engine/prefetch";
import { inFrame } from "../../foundation/ui/beforePaint";
import { showToast, type ToastLevel } from "../../foundation/ui/toast";

type Call = (...args: unknown[]) => Promise<unknown>;
const api = agentApi as unknown as Record<string, Call>;

export type ScheduleFrame = (run: () => void) => void;

export interface SessionRuntimeStoreOptions {
  preferView?: boolean;
  now?: () => number;
  /** Timers of the sync (gap retry, syncing badge); tests drive them with a manual clock. */
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  scheduleFrame?: ScheduleFrame;
  realtimeRequestTimeoutMs?: number;
  gapRetryMs?: number;
  syncingBadgeDelayMs?: number;
  abortSettleWaitMs?: number;
  fetchImageHistory?: (sessionId: string, cursor: string | null, signal: AbortSignal) => Promise<unknown>;
  fetchAfter?: (sessionId: string, after: string, signal: AbortSignal) => Promise<unknown>;
  fetchLastPage?: (sessionId: string, signal: AbortSignal) => Promise<unknown>;
  fetchOlder?: (sessionId: string, cursor: string, signal: AbortSignal) => Promise<unknown>;
  clientRequestIdFn?: () => string;
  stopActionIdFn?: () => string;
  promptFn?: (sessionId: string, body: Record<string, unknown>, signal: AbortSignal) => Promise<unknown>;
  abortFn?: (sessionId: string, stopActionId?: string, afterStopActionId?: string, ownerEpoch?: number) => Promise<unknown>;
  compactFn?: (sessionId: string, instructions: string | undefined, signal: AbortSignal) => Promise<unknown>;
  setTodosFn?: (sessionId: string, todos: unknown[], signal: AbortSignal) => Promise<unknown>;
  answerQuestionFn?: (requestId: string, answer: unknown, signal: AbortSignal) => Promise<unknown>;
  answerPermissionFn?: (requestId: string, decision: string, signal: AbortSignal) => Promise<unknown>;
  sessionFn?: (sessionId: string, signal: AbortSignal) => Promise<unknown>;
  todosFn?: (sessionId: string, signal: AbortSignal) => Promise<unknown>;
  queueSnapshotFn?: (sessionId: string, signal: AbortSignal) => Promise<unknown>;
  reconcileFn?: (sessionId: string, mode: "light" | "full", signal: AbortSignal) => Promise<unknown>;
  pendingPermissionsFn?: (workspace: string | undefined, signal: AbortSignal) => Promise<unknown>;
  pendingQuestionsFn?: (workspace: string | undefined, signal: AbortSignal) => Promise<unknown>;
  /** Shows a toast; `onClick` makes it an offer the user can take (a resend, say). */
  toastFn?: (text: string, level: ToastLevel, onClick?: () => void) => unknown;
  recallQueuedFn?: (sessionId: string, messageId: string, signal: AbortSignal) => Promise<unknown>;
  drainQueuedFn?: (sessionId: string, signal: AbortSignal) => Promise<unknown>;
}

export type ResolvedStoreOptions = Required<SessionRuntimeStoreOptions>;

const FALLBACK_FRAME_MS = 16;
const FRAME_RACE_MS = 100;

/**
 * The next animation frame raced with a 100 ms timer (a busy or throttled page still flushes),
 * or a 16 ms timer when the document is hidden or has no animation frames.
 */
export function nextFrame(run: () => void): void {
  const hidden = typeof document !== "undefined" && document.visibilityState === "hidden";
  if (hidden || typeof requestAnimationFrame !== "function") {
    setTimeout(run, FALLBACK_FRAME_MS);
    return;
  }
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    clearTimeout(timer);
    cancelAnimationFrame(frame);
    run();
  };
  const timer = setTimeout(once, FRAME_RACE_MS);
  const frame = inFrame(once);
}

export function resolveStoreOptions(options: SessionRuntimeStoreOptions): ResolvedStoreOptions {
  return {
    preferView: false,
    now: () => Date.now(),
    setTimer: (run: () => void, ms: number) => setTimeout(run, ms),
    clearTimer: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    scheduleFrame: nextFrame,
    realtimeRequestTimeoutMs: 15_000,
    gapRetryMs: 20_000,
    syncingBadgeDelayMs: 800,
    abortSettleWaitMs: 8_000,
    fetchImageHistory: (id, cursor, signal) => api.getMessages!(id, { ...(cursor ? { cursor } : {}), limit: 100 }, { signal }),
    fetchAfter: (id, after, signal) => api.getMessages!(id, { after, limit: 200 }, { signal }),
    fetchLastPage: (id, signal) => consumePrefetchedLastPage(id, signal) ?? api.getMessages!(id, { limit: 30 }, { signal }),
    fetchOlder: (id, cursor, signal) => api.getMessages!(id, { cursor, limit: 50 }, { signal }),
    clientRequestIdFn: createClientRequestId,
    stopActionIdFn: createClientRequestId,
    promptFn: (id, body, signal) => api.prompt!(id, body, { signal }),
    abortFn: (id, stopActionId, after, ownerEpoch) => api.abort!(id, stopActionId, after, ownerEpoch),
    compactFn: (id, instructions, signal) => api.compactSession!(id, instructions, { signal }),
    setTodosFn: (id, todos, signal) => api.setTodos!(id, todos, { signal }),
    answerQuestionFn: (requestId, answer, signal) => api.answerQuestion!(requestId, answer, { signal }),
    answerPermissionFn: (requestId, decision, signal) => api.answerPermission!(requestId, decision, { signal }),
    sessionFn: (id, signal) => api.getSession!(id, { signal }),
    todosFn: (id, signal) => api.getTodos!({ sessionId: id }, { signal }),
    queueSnapshotFn: (id, signal) => api.loadQueueSnapshot!(id, { signal }),
    reconcileFn: (id, mode, signal) => api.getReconcile!(id, { mode }, { signal }),
    pendingPermissionsFn: (workspace, signal) => api.listPendingPermissions!({ workspace, signal }),
    pendingQuestionsFn: (workspace, signal) => api.listPendingQuestions!({ workspace, signal }),
    recallQueuedFn: (id, messageId, signal) => api.recallQueuedMessage!(id, messageId, { signal }),
    drainQueuedFn: (id, signal) => api.drainQueuedMessages!(id, { signal }),
    toastFn: showToast,
    ...Object.fromEntries(Object.entries(options).filter(([, value]) => value !== undefined)),
  } as ResolvedStoreOptions;
}
