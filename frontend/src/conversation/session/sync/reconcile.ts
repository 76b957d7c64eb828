// The small repairs beside the transcript: reconcile (busy state, queue counts, subagents and
// the stop episode from the engine's compact answer), the replay of pending permission and
// question requests, the queue snapshot, and the recovery after the event connection returns.
import { noChanges, type Changes } from "../changes";
import { isRecord, list, nonEmptyText, type EngineEvent, type Payload } from "../engineEvent";
import { appendMarker, newMarker, setScalar, type AskHooks, type ReduceContext } from "../reducer/context";
import { updateStopEpisode } from "../stopEpisode";
import type { SubagentRecord, SubagentStatus } from "../records";
import type { ScalarKey, SessionState } from "../state";
import { inViewMode } from "../state";
import type { ResolvedStoreOptions } from "../storeOptions";
import { isApiError } from "./historySync";

export interface ReconcileDeps {
  state: SessionState;
  options: ResolvedStoreOptions;
  ask: AskHooks;
  commit(changes: Changes): void;
  request<T>(name: string, start: (signal: AbortSignal) => Promise<T>): Promise<T>;
  writes(key: ScalarKey | "pendingMessages"): number;
  applyEvent(event: EngineEvent): void;
  syncGap(force: boolean, reason: string): Promise<boolean>;
  checkOrphanedSend(): void;
  loopTurnEnd(reason: string, at: number): void;
  flushHeldQueue(): void;
  offerQueueResend(reason: string): void;
}

const SUBAGENT_STATUSES = new Set<SubagentStatus>(["running", "yielded", "parked", "done", "error", "aborted"]);

/** Folds a reconcile's (or a subagents snapshot's) subagent list in, judged at `asOf`. */
export function mergeReconciledSubagents(ctx: ReduceContext, raw: unknown, asOf: number): void {
  const { state } = ctx;
  const touch = (id: string) => {
    ctx.changes.subagents.add(id);
    ctx.changes.subagentList = true;
  };
  const answered = new Set<string>();
  for (const entry of list(raw)) {
    if (!isRecord(entry)) continue;
    const id = nonEmptyText(entry.subagentId);
    const status = entry.status as SubagentStatus;
    if (!id || !SUBAGENT_STATUSES.has(status)) continue;
    answered.add(id);
    const local = state.subagents.get(id);
    if (!local) {
      state.subagents.set(id, { ...entry, subagentId: id, status } as SubagentRecord);
      touch(id);
      continue;
    }
    if ((state.subagentLastEventAt.get(id) ?? 0) >= asOf) continue;
    const next: SubagentRecord = { ...local };
    if (status === "running" && !["running", "yielded", "parked"].includes(local.status)) next.status = "running";
    if (status !== "running" && local.status === "running") {
      next.status = status;
      for (const key of ["durationMs", "summary"]) if (entry[key] !== undefined) next[key] = entry[key];
    }
    for (const key of ["lastText", "toolCount", "tokens", "durationMs"]) {
      if (entry[key] !== undefined && JSON.stringify(entry[key]) !== JSON.stringify(local[key])) next[key] = entry[key];
    }
    if (JSON.stringify(next) !== JSON.stringify(local)) {
      state.subagents.set(id, next);
      touch(id);
    }
  }
  for (const [id, local] of state.subagents) {
    if (answered.has(id) || local.status !== "running" || (state.subagentLastEventAt.get(id) ?? 0) >= asOf) continue;
    state.subagents.set(id, { ...local, status: "done" });
    touch(id);
  }
}

type Mode = "light" | "full";

export function createReconcile(deps: ReconcileDeps) {
  const { state, options } = deps;
  let unsupported = false;
  const reconcileFlight: { running: Promise<boolean> | null; follow: Mode | null } = { running: null, follow: null };
  const replayFlight: { running: Promise<boolean> | null; follow: boolean } = { running: null, follow: false };

  function applied(run: (ctx: ReduceContext) => void): void {
    const changes = noChanges();
    run({ state, changes, now: options.now, ask: deps.ask });
    deps.commit(changes);
  }

  function applyAnswer(answer: Payload, queueBefore: [number, number]): void {
    const asOf = typeof answer.asOf === "number" ? answer.asOf : 0;
    const followUps: (() => void)[] = [];
    applied((ctx) => {
      updateStopEpisode(ctx, answer.stopEpisode);
      if (!inViewMode(state)) {
        // A subagents snapshot merged like an answer may leave busy state out.
        if (typeof answer.busy === "boolean" && asOf > state.newestStatusTs && asOf > state.reconcileBusyAsOf) {
          state.reconcileBusyAsOf = asOf;
          const busy = answer.busy === true;
          if (busy && !state.busy) setScalar(ctx, "busySince", typeof answer.turnStartedAt === "number" ? answer.turnStartedAt : options.now());
          setScalar(ctx, "busy", busy);
          setScalar(ctx, "turnStartedAt", busy && typeof answer.turnStartedAt === "number" ? answer.turnStartedAt : busy ? state.turnStartedAt : null);
          if (!busy) {
            setScalar(ctx, "busySince", null);
            setScalar(ctx, "sending", false);
            state.inFlightSend = false;
            setScalar(ctx, "compacting", false);
            setScalar(ctx, "abortUnconfirmed", false);
            setScalar(ctx, "activityIntent", null);
          }
          const terminal = isRecord(answer.lastTerminal) ? answer.lastTerminal : null;
          if (terminal && typeof terminal.reason === "string") {
            const at = typeof terminal.at === "number" ? terminal.at : asOf;
            const reason = terminal.reason;
            followUps.push(() => deps.loopTurnEnd(reason, at));
            if (reason === "completed") {
              const first = state.heldQueue[0];
              if (first && first.createdAt <= at) followUps.push(() => deps.flushHeldQueue());
            } else {
              followUps.push(() => deps.offerQueueResend(reason));
            }
          }
          followUps.push(() => deps.checkOrphanedSend());
        }
        const queue = isRecord(answer.queue) ? answer.queue : null;
        const unchanged = deps.writes("queue") === queueBefore[0] && deps.writes("pendingMessages") === queueBefore[1];
        if (queue && unchanged && asOf > state.newestQueueTs && asOf > state.reconcileQueueAsOf) {
          const steering = typeof queue.steering === "number" ? queue.steering : 0;
          const followUp = typeof queue.followUp === "number" ? queue.followUp : 0;
          if (state.queue.steering !== steering || state.queue.followUp !== followUp) setScalar(ctx, "queue", { steering, followUp });
          if (state.engineQueue.length > steering + followUp) {
            state.engineQueue = state.engineQueue.slice(state.engineQueue.length - Math.max(0, steering + followUp));
            ctx.changes.pendingMessages = true;
          }
          state.reconcileQueueAsOf = asOf;
        }
      }
      mergeReconciledSubagents(ctx, answer.subagents, asOf);
    });
    for (const run of followUps) run();
  }

  async function runReconcile(mode: Mode): Promise<boolean> {
    const generation = state.generation;
    const queueBefore: [number, number] = [deps.writes("queue"), deps.writes("pendingMessages")];
    try {
      const answer = await deps.request(`reconcile:${mode}`, (signal) => options.reconcileFn(state.sessionId, mode, signal));
      if (state.disposed || state.generation !== generation) return false;
      if (isRecord(answer)) applyAnswer(answer, queueBefore);
      return mode === "full" ? await replayPendingInteractions() : true;
    } catch (error) {
      if (isApiError(error, 404)) unsupported = true;
      return false;
    }
  }

  function reconcile(mode: Mode): Promise<boolean> {
    if (state.disposed || unsupported) return Promise.resolve(false);
    if (reconcileFlight.running) {
      reconcileFlight.follow = reconcileFlight.follow === "full" || mode === "full" ? "full" : "light";
      return reconcileFlight.running;
    }
    const run = (async () => {
      let ok = await runReconcile(mode);
      while (reconcileFlight.follow && !state.disposed && !unsupported) {
        const next = reconcileFlight.follow;
        reconcileFlight.follow = null;
        ok = (await runReconcile(next)) && ok;
      }
      reconcileFlight.follow = null;
      return ok;
    })().finally(() => {
      reconcileFlight.running = null;
    });
    reconcileFlight.running = run;
    return run;
  }

  async function runReplay(): Promise<boolean> {
    const generation = state.generation;
    const workspace = typeof state.meta?.workspace === "string" ? state.meta.workspace : undefined;
    const [permissions, questions] = await Promise.allSettled([
      deps.request("permissions:pending", (signal) => options.pendingPermissionsFn(workspace, signal)),
      deps.request("questions:pending", (signal) => options.pendingQuestionsFn(workspace, signal)),
    ]);
    if (state.disposed || state.generation !== generation) return false;
    const requests = (answer: PromiseSettledResult<unknown>) => {
      if (answer.status !== "fulfilled") return [];
      const value = answer.value;
      return list(isRecord(value) ? (value.items ?? value.requests ?? value.permissions ?? value.questions) : value).filter(isRecord);
    };
    for (const request of requests(permissions)) replayOne("permission", request);
    for (const request of requests(questions)) replayOne("question", request);
    return permissions.status === "fulfilled" && questions.status === "fulfilled";
  }

  function replayOne(kind: "permission" | "question", request: Payload): void {
    const requestId = nonEmptyText(request.requestId);
    if (!requestId || request.sessionId !== state.sessionId || state.interactions.has(requestId)) return;
    const resolution = state.resolutions.get(requestId);
    if (resolution) {
      applied((ctx) => {
        state.interactions.set(requestId, { kind, request, resolved: resolution });
        ctx.changes.interactions = true;
      });
      return;
    }
    // Unanswered: the reducer's own request handling makes the interaction and its marker.
    deps.applyEvent({ type: `${kind}.requested`, sessionId: state.sessionId, data: request });
    const markerId = kind === "permission" ? `mp_${requestId}` : `mq_${requestId}`;
    if (state.interactions.has(requestId) && !state.markers.has(markerId)) {
      applied((ctx) => appendMarker(ctx, newMarker(kind, markerId, options.now(), { requestId })));
    }
  }

  function replayPendingInteractions(): Promise<boolean> {
    if (state.disposed) return Promise.resolve(false);
    if (replayFlight.running) {
      replayFlight.follow = true;
      return replayFlight.running;
    }
    const run = (async () => {
      let ok = await runReplay();
      while (replayFlight.follow && !state.disposed) {
        replayFlight.follow = false;
        ok = (await runReplay()) && ok;
      }
      return ok;
    })().finally(() => {
      replayFlight.running = null;
    });
    replayFlight.running = run;
    return run;
  }

  async function convergeQueue(): Promise<boolean> {
    if (state.disposed) return false;
    const generation = state.generation;
    try {
      const snapshot = await deps.request("queue:snapshot", (signal) => options.queueSnapshotFn(state.sessionId, signal));
      if (state.disposed || state.generation !== generation || !isRecord(snapshot)) return false;
      deps.applyEvent({ type: "queue.snapshot", sessionId: state.sessionId, data: snapshot });
      return true;
    } catch {
      return false;
    }
  }

  async function recoverRealtimeState(): Promise<boolean> {
    if (state.disposed) return false;
    const generation = state.generation;
    const results = await Promise.all([reconcile("full"), deps.syncGap(true, "reconnect"), replayPendingInteractions()]);
    let ok = results.every(Boolean);
    if (!inViewMode(state)) ok = (await convergeQueue()) && ok;
    return ok && !state.disposed && state.generation === generation;
  }

  /** An engine's subagents snapshot: merged exactly like a reconcile answer. */
  function mergeReconcile(payload: Record<string, unknown>): void {
    if (state.disposed || typeof payload.asOf !== "number") return;
    applyAnswer(payload, [deps.writes("queue"), deps.writes("pendingMessages")]);
  }

  return { reconcile, replayPendingInteractions, convergeQueue, recoverRealtimeState, mergeReconcile, isUnsupported: () => unsupported };
}
