// Stopping a turn, compacting the context and ticking todos.
import { translate } from "../../../foundation/i18n";
import { isRecord } from "../engineEvent";
import { hasInFlightUser } from "../reads";
import { setScalar } from "../reducer/context";
import { retryBookOf } from "../retry/retryBook";
import { interruptRotation } from "../retry/rotationState";
import { updateStopEpisode } from "../stopEpisode";
import { write, type SendDeps } from "./sendContext";

export type AbortOutcome = "accepted" | "settled" | "unconfirmed";

const SETTLE_POLL_MS = 200;

export function createStopOps(deps: SendDeps) {
  const { state, options, turn } = deps;
  let compactionRunning = false;
  let todoWrites = 0;

  function waitSettled(): Promise<AbortOutcome> {
    const started = options.now();
    return new Promise((resolve) => {
      const check = () => {
        if (state.disposed || (!state.busy && !state.compacting)) return resolve("settled");
        const waited = options.now() - started;
        if (waited >= options.abortSettleWaitMs) {
          write(deps, (ctx) => setScalar(ctx, "abortUnconfirmed", true));
          console.warn(`[agent] abort ${waited}ms 无终态帧，转「状态待确认」第三态（session=${state.sessionId}）`);
          return resolve("unconfirmed");
        }
        options.setTimer(check, Math.min(SETTLE_POLL_MS, options.abortSettleWaitMs - waited));
      };
      check();
    });
  }

  /** Stops the turn: answers "accepted" (the engine took the stop), "settled" or "unconfirmed". */
  async function abort(): Promise<AbortOutcome> {
    if (state.disposed) return "settled";
    turn.requestGeneration += 1;
    retryBookOf(state.sessionId).interrupt();
    interruptRotation(state.sessionId);
    const stopActionId = options.stopActionIdFn();
    const previous = state.lastStopActionId ?? state.stopEpisode?.lastActionId;
    const ownerEpoch = state.stopEpisode?.ownerEpoch ?? 0;
    state.lastStopActionId = stopActionId;
    write(deps, (ctx) => {
      if (turn.retry || (turn.retrySendingSince !== null && state.sendingSince === turn.retrySendingSince)) {
        setScalar(ctx, "sending", false);
        setScalar(ctx, "sendingSince", null);
      }
      turn.retry = null;
      turn.retrySendingSince = null;
      setScalar(ctx, "stopRequests", state.stopRequests + 1);
    });
    try {
      const answer = await deps.request("abort", () => options.abortFn(state.sessionId, stopActionId, previous, ownerEpoch));
      if (isRecord(answer) && answer.stop !== undefined) {
        write(deps, (ctx) => void updateStopEpisode(ctx, answer.stop));
        return "accepted";
      }
      return await waitSettled();
    } finally {
      write(deps, (ctx) => setScalar(ctx, "stopRequests", Math.max(0, state.stopRequests - 1)));
    }
  }

  async function compact(instructions?: string): Promise<void> {
    if (state.disposed) return;
    if (compactionRunning || state.compacting || state.busy || state.sending || hasInFlightUser(state)) {
      throw new Error(translate("slash.action.compact.busy"));
    }
    compactionRunning = true;
    write(deps, (ctx) => setScalar(ctx, "compacting", true));
    try {
      const trimmed = instructions?.trim() ?? "";
      const answer = await options.compactFn(state.sessionId, trimmed || undefined, new AbortController().signal);
      if (!isRecord(answer) || !answer.compacted) {
        const message = isRecord(answer) && typeof answer.message === "string" && answer.message ? answer.message : translate("slash.action.compact.failed");
        throw new Error(message);
      }
    } finally {
      compactionRunning = false;
      if (!state.disposed) {
        write(deps, (ctx) => setScalar(ctx, "compacting", false));
        void deps.refreshSession().catch(() => {});
      }
    }
  }

  /** Flips a todo at once; the engine's list replaces it unless another change came meanwhile. */
  async function toggleTodo(id: string): Promise<void> {
    if (state.disposed) return;
    const before = state.todos;
    const next = before.map((todo, index) => {
      if (!isRecord(todo) || (todo.id !== id && String(index) !== String(id))) return todo;
      return { ...todo, status: todo.status === "completed" ? "pending" : "completed" };
    });
    const mine = ++todoWrites;
    write(deps, (ctx) => setScalar(ctx, "todos", next));
    const writesAfter = deps.writes("todos");
    const untouched = () => !state.disposed && mine === todoWrites && deps.writes("todos") === writesAfter;
    try {
      const answer = await deps.request("todos:set", (signal) => options.setTodosFn(state.sessionId, next, signal));
      const todos = isRecord(answer) ? answer.todos : undefined;
      if (untouched() && Array.isArray(todos)) write(deps, (ctx) => setScalar(ctx, "todos", todos));
    } catch (error) {
      if (untouched()) write(deps, (ctx) => setScalar(ctx, "todos", before));
      throw error;
    }
  }

  return { abort, compact, toggleTodo };
}
