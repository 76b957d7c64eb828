// What the sending writers share: the store's state, options and request runner, the turn state,
// and small writers that report their changes through the store's commit.
import { isApiError } from "../sync/historySync";
import { noChanges, type Changes } from "../changes";
import { removeTimelineEntry, touchMessage, touchPending, touchStructure, type AskHooks, type ReduceContext } from "../reducer/context";
import type { ScalarKey, SessionState } from "../state";
import type { ResolvedStoreOptions } from "../storeOptions";
import type { VersionBoard } from "../versions";
import type { TurnState } from "./turnState";

export interface SendDeps {
  state: SessionState;
  options: ResolvedStoreOptions;
  ask: AskHooks;
  turn: TurnState;
  board: VersionBoard;
  commit(changes: Changes): void;
  request<T>(name: string, start: (signal: AbortSignal) => Promise<T>): Promise<T>;
  writes(key: ScalarKey | "pendingMessages"): number;
  refreshSession(): Promise<void>;
}

/** Runs a writer over a fresh change report and commits it; answers the writer's result. */
export function write<T>(deps: SendDeps, run: (ctx: ReduceContext) => T): T {
  const changes = noChanges();
  const result = run({ state: deps.state, changes, now: deps.options.now, ask: deps.ask });
  deps.commit(changes);
  return result;
}

export function removeMessageEntry(ctx: ReduceContext, id: string): void {
  const message = ctx.state.messages.get(id);
  if (!message) return;
  ctx.state.messages.delete(id);
  removeTimelineEntry(ctx, "message", id);
  touchStructure(ctx);
  touchMessage(ctx, id);
  if (message.pending) touchPending(ctx);
}

/** Moves a message to the end of the timeline. */
export function moveToEnd(ctx: ReduceContext, id: string): void {
  removeTimelineEntry(ctx, "message", id);
  ctx.state.timeline.push({ type: "message", id });
  touchStructure(ctx);
}

export const isConflict = (error: unknown) => isApiError(error, 409);

/** The reason shown under a failed message: the engine's text with its HTTP status. */
export function failReasonOf(error: unknown): string {
  const candidate = error as { name?: unknown; message?: unknown; status?: unknown } | null;
  if (candidate?.name === "AgentApiError") {
    const message = typeof candidate.message === "string" ? candidate.message : "";
    return typeof candidate.status === "number" && candidate.status > 0 ? `${message}（HTTP ${candidate.status}）` : message;
  }
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The message of an error as a toast shows it. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
