// `applyEngineEvent`: the dispatch of one engine event onto the plain session state. It returns
// what changed and the follow-ups to start; it performs no effects of its own.
import { noChanges, type Changes } from "../changes";
import { payloadOf, type EngineEvent } from "../engineEvent";
import { inViewMode, type SessionState } from "../state";
import { updateStopEpisode } from "../stopEpisode";
import { setScalar, type AskHooks, type ReduceContext } from "./context";
import { flushDeltaBuffer } from "./deltas";
import { applyCommandOutput, applyCommandsUpdated, applyCompactionEnd, applyMetaChange, applyNotice, applyRetryStart } from "./markers";
import { applyMessageDelta, applyMessageEnd, applyMessageRemoved, applyMessageStart } from "./messages";
import { applyPermissionRequested, applyPermissionResolved, applyQuestionRequested, applyQuestionResolved } from "./interactions";
import {
  applyQueueLost, applyQueueSnapshot, applyQueueUpdated, applySessionActivity, applySessionError, applySessionState,
  applySessionStatus, applySessionTitle, applySessionUpdated,
} from "./status";
import {
  applySubagentEnd, applySubagentMessage, applySubagentProgress, applySubagentStart, applySubagentState, applySubagentsSnapshot,
} from "./subagents";
import { applyToolEnd, applyToolStart, applyToolUpdate } from "./tools";

export type { AskHooks, ReduceContext } from "./context";

type Handler = (ctx: ReduceContext, event: EngineEvent) => void;

const HANDLERS: Record<string, Handler> = {
  "message.start": applyMessageStart,
  "message.delta": applyMessageDelta,
  "message.end": applyMessageEnd,
  "message.removed": applyMessageRemoved,
  "queue.snapshot": applyQueueSnapshot,
  "queue.lost": applyQueueLost,
  "queue.updated": applyQueueUpdated,
  "session.state": applySessionState,
  "session.status": applySessionStatus,
  "session.activity": applySessionActivity,
  "session.title": applySessionTitle,
  "session.updated": applySessionUpdated,
  "session.error": applySessionError,
  "stats.updated": (ctx, event) => setScalar(ctx, "stats", event.data ?? null),
  "todo.updated": (ctx, event) => {
    const todos = payloadOf(event).todos;
    setScalar(ctx, "todos", Array.isArray(todos) ? todos : []);
  },
  "prompt.settled": (ctx) => setScalar(ctx, "sending", false),
  "config.updated": (ctx) => void ctx.changes.followUps.push({ kind: "refreshSession" }),
  "compaction.start": (ctx) => setScalar(ctx, "compacting", true),
  "compaction.end": applyCompactionEnd,
  "retry.start": applyRetryStart,
  "retry.end": (ctx) => setScalar(ctx, "retryBanner", null),
  "tool.start": applyToolStart,
  "tool.update": applyToolUpdate,
  "tool.end": applyToolEnd,
  "commands.updated": applyCommandsUpdated,
  "command.output": applyCommandOutput,
  "meta.change": applyMetaChange,
  "notice.message": applyNotice,
  "subagent.start": applySubagentStart,
  "subagent.progress": applySubagentProgress,
  "subagent.end": applySubagentEnd,
  "subagent.state": applySubagentState,
  "subagent.message": applySubagentMessage,
  "subagents.snapshot": applySubagentsSnapshot,
  "permission.requested": applyPermissionRequested,
  "permission.resolved": applyPermissionResolved,
  "question.requested": applyQuestionRequested,
  "question.resolved": applyQuestionResolved,
};

/** Types that session-view frames own while the store is in view mode. */
function ownedByView(type: string): boolean {
  return type.startsWith("message.") || type.startsWith("queue.") || type === "session.status";
}

export interface ApplyOptions {
  now: () => number;
  ask: AskHooks;
  scopeSignal?: AbortSignal;
  automaticAnswerDrive?: ReduceContext["automaticAnswerDrive"];
  /** Hands a valid session-view frame to the view projection; returns whether it took it. */
  applyViewFrame?: (event: EngineEvent) => boolean;
}

export function applyEngineEvent(state: SessionState, event: EngineEvent, options: ApplyOptions): Changes {
  const changes = noChanges();
  if (state.disposed || !event || typeof event.type !== "string") return changes;
  const ctx: ReduceContext = { state, changes, now: options.now, ask: options.ask };
  if (options.scopeSignal) ctx.scopeSignal = options.scopeSignal;
  if (options.automaticAnswerDrive !== undefined) ctx.automaticAnswerDrive = options.automaticAnswerDrive;
  const type = event.type;
  if (type === "queue.snapshot") updateStopEpisode(ctx, payloadOf(event).stopEpisode);
  if ((type === "session.view" || type === "session.view.delta") && options.applyViewFrame?.(event)) return changes;
  if (inViewMode(state) && !state.projecting && ownedByView(type)) return changes;
  HANDLERS[type]?.(ctx, event);
  return changes;
}

/** Applies the buffered deltas at once. */
export function flushBufferedDeltas(state: SessionState, now: () => number, ask: AskHooks): Changes {
  const changes = noChanges();
  flushDeltaBuffer({ state, changes, now, ask });
  return changes;
}
