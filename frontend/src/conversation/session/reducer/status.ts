// Turn status, the engine queue and the small session events. Status and queue events carry time
// stamps; late ones (older than the newest applied event or reconcile answer) are dropped.
import { count, finite, isRecord, list, nonEmptyText, payloadOf, text, type EngineEvent } from "../engineEvent";
import type { EngineQueueItem } from "../records";
import { inViewMode } from "../state";
import { setScalar, touchPending, touchTool, type ReduceContext } from "./context";
import { recordErrorMarker } from "./errorMarkers";

/** The error an unfinished tool gets when its turn ends without it. */
export const INTERRUPTED_TOOL_ERROR = "会话终止时工具未到终态";

function isLate(ts: number | undefined, ...newest: number[]): boolean {
  return ts !== undefined && newest.some((limit) => ts < limit);
}

function eventTime(ctx: ReduceContext, event: EngineEvent): number {
  return finite(event.ts) ?? ctx.now();
}

function failRunningTools(ctx: ReduceContext): void {
  const now = ctx.now();
  for (const tool of ctx.state.tools.values()) {
    if (tool.status !== "running") continue;
    tool.status = "error";
    tool.error = INTERRUPTED_TOOL_ERROR;
    tool.durationMs = Math.max(0, now - (typeof tool.startedAt === "number" ? tool.startedAt : now));
    touchTool(ctx, tool.toolCallId);
    if (tool.tool === "ask") {
      ctx.state.finishedAsks.add(tool.toolCallId);
      ctx.changes.followUps.push({ kind: "settleAskQuestion", toolCallId: tool.toolCallId });
    }
  }
}

/** The tool a pending interaction waits on reads differently; let its readers know it changed. */
function forgetPendingTool(ctx: ReduceContext): void {
  const toolId = ctx.state.pendingInteractionToolId;
  if (toolId === null) return;
  ctx.state.pendingInteractionToolId = null;
  touchTool(ctx, toolId);
}

function goIdle(ctx: ReduceContext, reason: string | undefined, errorText: string | undefined, at: number): void {
  const { state, changes } = ctx;
  setScalar(ctx, "abortUnconfirmed", false);
  setScalar(ctx, "sending", false);
  setScalar(ctx, "compacting", false);
  setScalar(ctx, "retryBanner", null);
  setScalar(ctx, "activityIntent", null);
  if (reason === "aborted") {
    changes.followUps.push({ kind: "interruptRetry" });
    state.retryOriginMarkerId = null;
  }
  failRunningTools(ctx);
  if (state.refetchLastOnIdle) changes.followUps.push({ kind: "refetchLastPage" });
  if (state.gapPending) {
    state.gapPending = false;
    changes.followUps.push({ kind: "gapSync", force: true, reason: "idle" });
  }
  if (reason === "error" && errorText && !state.turnErrorMarkerId) {
    recordErrorMarker(ctx, { code: "session.error", message: errorText, retryable: true }, at);
  }
  state.turnErrorMarkerId = null;
  if (reason === "completed" || reason === "aborted" || reason === "error") {
    changes.followUps.push({ kind: "loopTurnEnd", reason, at });
    changes.followUps.push(reason === "completed" ? { kind: "flushHeldQueue" } : { kind: "offerQueueResend", reason });
  }
}

export function applySessionStatus(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  const data = payloadOf(event);
  const ts = finite(event.ts);
  if (isLate(ts, state.newestStatusTs, state.reconcileBusyAsOf)) return;
  if (ts !== undefined) state.newestStatusTs = ts;
  state.inFlightSend = false;
  const busy = data.status === "busy";
  if (busy) setScalar(ctx, "sending", false);

  const turnStart = finite(data.turnStartedAt) ?? null;
  const becameBusy = busy && !state.busy;
  const newTurn = busy && turnStart !== null && turnStart !== state.turnStartedAt;
  setScalar(ctx, "busy", busy);
  if (busy) {
    if (becameBusy) setScalar(ctx, "busySince", turnStart ?? eventTime(ctx, event));
    if (turnStart !== null) setScalar(ctx, "turnStartedAt", turnStart);
    if (becameBusy || newTurn) {
      setScalar(ctx, "activityIntent", null);
      setScalar(ctx, "turnUsage", null);
    }
    return;
  }
  setScalar(ctx, "busySince", null);
  forgetPendingTool(ctx);
  goIdle(ctx, text(data.reason), nonEmptyText(data.error), eventTime(ctx, event));
}

function queueItem(raw: unknown): EngineQueueItem | null {
  if (!isRecord(raw)) return null;
  const id = nonEmptyText(raw.messageId);
  if (!id) return null;
  return { id, text: text(raw.text) ?? "", attachments: [], createdAt: count(raw.timestamp), queue: raw.queue === "steer" ? "steer" : "followUp" };
}

function setQueueCounts(ctx: ReduceContext, steering: number, followUp: number): void {
  const current = ctx.state.queue;
  if (current.steering !== steering || current.followUp !== followUp) setScalar(ctx, "queue", { steering, followUp });
}

/** Lets an engine queue entry go: the message it stood for is on its way to the engine. */
function release(ctx: ReduceContext, index: number): void {
  const [item] = ctx.state.engineQueue.splice(index, 1);
  touchPending(ctx);
  if (item) ctx.changes.followUps.push({ kind: "releaseQueued", messageId: item.id });
}

export function applyQueueSnapshot(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  if (inViewMode(state)) return;
  const data = payloadOf(event);
  setQueueCounts(ctx, count(data.steering), count(data.followUp));
  state.engineQueue = list(data.items).map(queueItem).filter((item): item is EngineQueueItem => item !== null);
  touchPending(ctx);
  const ts = finite(event.ts);
  if (ts !== undefined) state.newestQueueTs = Math.max(state.newestQueueTs, ts);
}

export function applyQueueLost(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  const ids = list(payloadOf(event).messageIds).filter((id): id is string => typeof id === "string");
  for (const id of ids) {
    const index = state.engineQueue.findIndex((item) => item.id === id);
    if (index >= 0) {
      state.engineQueue.splice(index, 1);
      touchPending(ctx);
    }
    const message = state.messages.get(id);
    if (message?.role === "user" && message.pending) {
      delete message.pending;
      message.failed = true;
      ctx.changes.messages.add(id);
      touchPending(ctx);
    }
  }
  if (ids.length > 0) {
    ctx.changes.followUps.push({ kind: "toast", key: "session.queue.lost", values: { count: ids.length }, level: "warning" });
  }
}

export function applyQueueUpdated(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  const data = payloadOf(event);
  const ts = finite(event.ts);
  if (isLate(ts, state.newestQueueTs, state.reconcileQueueAsOf)) return;
  if (ts !== undefined) state.newestQueueTs = ts;
  const steering = count(data.steering);
  const followUp = count(data.followUp);
  setQueueCounts(ctx, steering, followUp);
  const dispatched = nonEmptyText(data.dispatchedMessageId);
  if (dispatched) {
    const index = state.engineQueue.findIndex((item) => item.id === dispatched);
    if (index >= 0) release(ctx, index);
  }
  while (state.engineQueue.length > Math.max(0, steering + followUp)) release(ctx, 0);
}

function unresolvedInteractions(ctx: ReduceContext): number {
  let unresolved = 0;
  for (const interaction of ctx.state.interactions.values()) if (!interaction.resolved) unresolved += 1;
  return unresolved;
}

export function applySessionState(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const pending = count(data.pendingInteractionCount);
  const title = isRecord(data.pendingInteraction) ? text(data.pendingInteraction.title) ?? "" : "";
  const current = ctx.state.pendingInteraction;
  if (pending > 0) {
    if (!current || current.count !== pending || current.title !== title) setScalar(ctx, "pendingInteraction", { count: pending, title });
    const toolId = isRecord(data.currentTool) ? nonEmptyText(data.currentTool.toolCallId) : undefined;
    if (toolId && toolId !== ctx.state.pendingInteractionToolId) {
      ctx.state.pendingInteractionToolId = toolId;
      touchTool(ctx, toolId);
    }
  } else {
    setScalar(ctx, "pendingInteraction", null);
    forgetPendingTool(ctx);
  }
  if (pending > unresolvedInteractions(ctx)) ctx.changes.followUps.push({ kind: "replayInteractions" });
}

export function applySessionActivity(ctx: ReduceContext, event: EngineEvent): void {
  const ts = finite(event.ts);
  const turnStart = ctx.state.turnStartedAt;
  if (ts !== undefined && turnStart !== null && ts < turnStart) return;
  const intent = text(payloadOf(event).intent)?.trim();
  if (intent) setScalar(ctx, "activityIntent", intent);
}

export function applySessionTitle(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const title = nonEmptyText(data.title);
  if (title) setScalar(ctx, "titleOverride", title);
  setScalar(ctx, "titleGenerating", data.status === "generating");
}

export function applySessionUpdated(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  setScalar(ctx, "meta", { ...(ctx.state.meta ?? {}), ...data });
  if (typeof data.title === "string") setScalar(ctx, "titleOverride", null);
}

export function applySessionError(ctx: ReduceContext, event: EngineEvent): void {
  ctx.state.turnErrorMarkerId = recordErrorMarker(ctx, payloadOf(event), eventTime(ctx, event));
  setScalar(ctx, "sending", false);
}
