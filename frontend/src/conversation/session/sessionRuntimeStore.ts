// `createSessionRuntimeStore`: the in-memory model of one engine session. Plain writers change
// the plain state and report what changed; this file bumps the matching version signals, runs
// the follow-ups they ask for, buffers streamed text per frame and confirms ledger applications.
import { writeStoredJson } from "../../foundation/bridge/storage";
import { translate } from "../../foundation/i18n";
import type { EventSink } from "../../foundation/sse";
import { isEmpty, noChanges as emptyChanges, type Changes, type FollowUp } from "./changes";
import { isRecord, payloadOf, type EngineEvent } from "./engineEvent";
import { placeholderWriters, type LaterWriters } from "./laterWriters";
import { applyEngineEvent, flushBufferedDeltas, type AskHooks } from "./reducer";
import { driveAnswers, takeSelectionLabel } from "./reducer/interactions";
import { recordModelSpeed } from "../pickers/modelSpeedStore";
import { createRequestRunner } from "./requests";
import { createSessionState, type MultiSelectDrive, type ScalarKey, type SessionState } from "./state";
import { createStoreReads, type StoreReads } from "./storeReads";
import { resolveStoreOptions, type ResolvedStoreOptions, type SessionRuntimeStoreOptions } from "./storeOptions";
import { createVersionBoard, type VersionBoard } from "./versions";
import { createViewMemory, initialVerbosity, readCommands, type ViewMemory } from "./viewMemory";
import { heldMessage, readSavedHeldQueue } from "./send/heldQueue";
import { createSending } from "./send";
import { createTurnState, type TurnState } from "./send/turnState";
import { retryBookOf } from "./retry/retryBook";
import { createRetryTurn } from "./retry/retryTurn";
import { interruptRotation } from "./retry/rotationState";
import { createGapFlag } from "./sync/gapFlag";
import { createImageWriters } from "./imageWriters";
import { createInteractionWriters } from "./interactionWriters";
import { resolutionFromAskResult } from "../ask/askLink";
import { validateQuestions } from "../ask/questions";
import { createHistorySync } from "./sync/historySync";
import { createReconcile } from "./sync/reconcile";
import { createViewSync } from "./view/viewSync";

export const STORE_DISPOSED = "session_store_disposed";
export const SCOPE_CLOSED = "event_scope_closed";
export const VIEW_NOT_APPLIED = "session_view_not_applied";

/** Hooks for the parts of the store built elsewhere; each defaults to its placeholder. */
export interface SessionStoreSeams {
  writers?: Partial<{ [K in keyof LaterWriters]: Partial<LaterWriters[K]> }>;
  ask?: Partial<AskHooks>;
}

type Delegated<W> = { [K in keyof W]: W[K] };
type SyncKeys = "loadInitial" | "loadOlder" | "syncGap" | "reconcile" | "convergeQueue" | "recoverRealtimeState" | "replayPendingInteractions";
type SendKeys =
  | "sendPrompt" | "noteOptimisticUser" | "retryPendingMessage" | "queuedPrompts" | "insertQueued" | "removeQueued" | "recallQueued"
  | "drainEngineQueued" | "removeMessage" | "abort" | "compact" | "toggleTodo" | "loopCommand" | "loopSnapshot";
type InteractionKeys = "resolvePermission" | "resolveQuestion" | "resolveQuestionMulti";
type ImageKeys = "imageScope" | "loadImageReference";

/** Writers of other work that the store's interface names, delegated to their seams. */
export type DelegatedWriters = Delegated<Pick<LaterWriters["sync"], SyncKeys>> &
  Delegated<Pick<LaterWriters["send"], SendKeys>> &
  Pick<LaterWriters["retry"], "retryTurn"> &
  Pick<LaterWriters["interactions"], InteractionKeys> &
  Pick<LaterWriters["images"], ImageKeys>;

export interface SessionRuntimeStore extends StoreReads, ViewMemory, DelegatedWriters {
  readonly sessionId: string;
  applyEvent(event: EngineEvent): void;
  applyEventConfirmed(event: EngineEvent, signal?: AbortSignal): Promise<void>;
  eventApplicationSinks(event: EngineEvent): EventSink[];
  flushDeltas(): void;
  setDraft(text: string): void;
  setSseState(value: SessionState["sseState"]): void;
  refreshSession(): Promise<void>;
  scrollTop: number;
  dispose(): void;
  /** Writers of other work that share this store's state (sending, history, retry, images). */
  readonly writers: LaterWriters;
  /** The store's internals, for its own writers and for tests; views use the reads above. */
  readonly internals: StoreInternals;
}

export interface StoreInternals {
  state: SessionState;
  board: VersionBoard;
  options: ResolvedStoreOptions;
  /** Runs an engine request under the store's time limit; disposal aborts it. */
  request<T>(name: string, start: (signal: AbortSignal) => Promise<T>): Promise<T>;
  /** Publishes a writer's change report and starts its follow-ups. */
  commit(changes: Changes): void;
  /** Listens to committed changes of the transcript's structure, markers and turn state (the retry controller). */
  onCommit(listener: () => void): () => void;
  /** The sending side's request generation, retry in flight and first-send time. */
  turn: TurnState;
}

function scopeError(code: string): Error {
  return new Error(code);
}

function defaultAskHooks(): AskHooks {
  return { validateQuestions, resolutionFromAskResult };
}

function mergeWriters(seams: SessionStoreSeams["writers"]): LaterWriters {
  const base = placeholderWriters();
  if (!seams) return base;
  return {
    sync: { ...base.sync, ...seams.sync },
    send: { ...base.send, ...seams.send },
    retry: { ...base.retry, ...seams.retry },
    interactions: { ...base.interactions, ...seams.interactions },
    images: { ...base.images, ...seams.images },
  };
}

function restoreHeldQueue(state: SessionState, options: ResolvedStoreOptions): void {
  state.heldQueue = readSavedHeldQueue(state, options.now, options.clientRequestIdFn);
  for (const item of state.heldQueue) {
    state.messages.set(item.id, heldMessage(item));
    state.timeline.push({ type: "message", id: item.id });
  }
}

/** Scalars whose change can move the retry controller. */
const TURN_SCALARS: ScalarKey[] = ["busy", "sending", "retryBanner", "stopRequests", "compacting", "stopEpisode", "meta"];

const ignore = () => {};

export function createSessionRuntimeStore(
  sessionId: string,
  storeOptions: SessionRuntimeStoreOptions = {},
  seams: SessionStoreSeams = {},
): SessionRuntimeStore {
  const options = resolveStoreOptions(storeOptions);
  const state = createSessionState(sessionId, { preferView: options.preferView, verbosity: initialVerbosity(sessionId) });
  restoreHeldQueue(state, options);
  const board = createVersionBoard();
  const requests = createRequestRunner(options.realtimeRequestTimeoutMs);
  const writers = mergeWriters(seams.writers);
  const ask: AskHooks = { ...defaultAskHooks(), ...seams.ask };
  const now = options.now;
  /** Writes per scalar (and of the pending-message lists), so answers apply only what no event changed since. */
  const scalarWrites = new Map<ScalarKey | "pendingMessages", number>();
  let flushScheduled = false;
  let flushWaiters: { resolve(): void; reject(error: unknown): void }[] = [];
  let scopeSignal: AbortSignal | undefined;
  let automaticAnswerDrive: MultiSelectDrive | null | undefined;
  const { reads, invalidate } = createStoreReads(state, board, now);
  const commitListeners = new Set<() => void>();
  const turn = createTurnState();

  function runFollowUp(followUp: FollowUp): void {
    switch (followUp.kind) {
      case "gapSync": return void writers.sync.syncGap(followUp.force, followUp.reason).catch(ignore);
      case "refetchLastPage": return void writers.sync.refetchLastPage().catch(ignore);
      case "toast": return void options.toastFn(translate(followUp.key, followUp.values), followUp.level);
      case "refreshSession": return void refreshSession().catch(ignore);
      case "replayInteractions": return void writers.sync.replayPendingInteractions().catch(ignore);
      case "scheduleFlush": return scheduleFlush();
      case "interruptRetry": return writers.retry.interrupt();
      case "loopTurnEnd": return writers.send.loopTurnEnd(followUp.reason, followUp.at);
      case "flushHeldQueue": return writers.send.flushHeldQueue();
      case "offerQueueResend": return writers.send.offerQueueResend(followUp.reason);
      case "releaseQueued": return writers.send.releaseQueued(followUp.messageId);
      case "mergeReconcile": return writers.sync.mergeReconcile(followUp.payload);
      case "settleAskQuestion": return writers.interactions.settleAskQuestion(followUp.toolCallId);
      case "answerQuestion": return void writers.interactions.answerSelection(followUp.requestId, followUp.label).catch(ignore);
      case "persistCommands": return writeStoredJson(followUp.key, followUp.commands);
      case "modelSpeed":
        return recordModelSpeed(followUp.modelKey, followUp.rate, now());
    }
  }

  function releaseFlushWaiters(): void {
    if (state.deltaBuffer.size > 0 || flushWaiters.length === 0) return;
    const waiting = flushWaiters;
    flushWaiters = [];
    for (const waiter of waiting) waiter.resolve();
  }

  /** The last slash-command list of the session's workspace, once the workspace is known. */
  function restoreCommands(changes: Changes): void {
    const workspace = state.meta?.workspace;
    if (!changes.scalars.has("meta") || state.commands.length > 0 || typeof workspace !== "string" || !workspace) return;
    const stored = readCommands(workspace);
    if (stored.length === 0) return;
    state.commands = stored;
    changes.scalars.add("commands");
  }

  function commit(changes: Changes): void {
    restoreCommands(changes);
    if (!isEmpty(changes)) {
      for (const key of changes.scalars) scalarWrites.set(key, (scalarWrites.get(key) ?? 0) + 1);
      if (changes.pendingMessages) scalarWrites.set("pendingMessages", (scalarWrites.get("pendingMessages") ?? 0) + 1);
      invalidate(changes);
      board.publish(changes);
      // Removed messages keep no signal behind (their readers have just been told).
      for (const id of changes.messages) if (!state.messages.has(id)) board.forget(`message:${id}`);
      for (const followUp of changes.followUps) runFollowUp(followUp);
      if (changes.structure || changes.markers.size > 0 || TURN_SCALARS.some((key) => changes.scalars.has(key))) {
        for (const listener of [...commitListeners]) listener();
      }
    }
    releaseFlushWaiters();
  }

  function scheduleFlush(): void {
    if (flushScheduled || state.disposed) return;
    flushScheduled = true;
    options.scheduleFrame(() => {
      flushScheduled = false;
      if (!state.disposed) flushDeltas();
    });
  }

  function flushDeltas(): void {
    if (state.disposed) return;
    let changes: Changes;
    try {
      changes = flushBufferedDeltas(state, now, ask);
    } catch (error) {
      const waiting = flushWaiters;
      flushWaiters = [];
      for (const waiter of waiting) waiter.reject(error);
      throw error;
    }
    commit(changes);
  }

  function applyEvent(event: EngineEvent): void {
    if (state.disposed) return;
    const changes = applyEngineEvent(state, event, {
      now,
      ask,
      applyViewFrame: writers.sync.applyViewFrame,
      ...(scopeSignal ? { scopeSignal } : {}),
      ...(automaticAnswerDrive !== undefined ? { automaticAnswerDrive } : {}),
    });
    commit(changes);
  }

  function waitForFlush(signal: AbortSignal | undefined): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const onAbort = () => {
        flushWaiters = flushWaiters.filter((waiter) => waiter !== entry);
        reject(scopeError(SCOPE_CLOSED));
      };
      const entry = {
        resolve: () => {
          signal?.removeEventListener("abort", onAbort);
          resolve();
        },
        reject: (error: unknown) => {
          signal?.removeEventListener("abort", onAbort);
          reject(error);
        },
      };
      flushWaiters.push(entry);
      signal?.addEventListener("abort", onAbort, { once: true });
    });
  }

  async function confirmViewFrame(event: EngineEvent): Promise<void> {
    if (writers.sync.viewHoldsFrame(event)) return;
    const recovery = writers.sync.viewRecovery();
    if (recovery) {
      await recovery.catch(ignore);
      if (writers.sync.viewHoldsFrame(event)) return;
    }
    throw scopeError(VIEW_NOT_APPLIED);
  }

  async function applyEventConfirmed(event: EngineEvent, signal?: AbortSignal, drive?: MultiSelectDrive | null): Promise<void> {
    const check = () => {
      if (state.disposed) throw scopeError(STORE_DISPOSED);
      if (signal?.aborted) throw scopeError(SCOPE_CLOSED);
    };
    check();
    const outerScope = scopeSignal;
    const outerDrive = automaticAnswerDrive;
    scopeSignal = signal;
    automaticAnswerDrive = drive;
    try {
      applyEvent(event);
    } finally {
      scopeSignal = outerScope;
      automaticAnswerDrive = outerDrive;
    }
    check();
    if (event.type === "session.view" || event.type === "session.view.delta") return confirmViewFrame(event);
    if (event.type === "message.delta" && state.deltaBuffer.size > 0) await waitForFlush(signal);
    check();
  }

  function eventApplicationSinks(event: EngineEvent): EventSink[] {
    const request = payloadOf(event);
    const captured = event.type === "question.requested" && driveAnswers(state, request) ? state.multiSelect : null;
    const sinks: EventSink[] = [
      { id: "state", idempotent: false, apply: (_frame, identity) => applyEventConfirmed(event, identity.signal, captured) },
    ];
    if (captured) {
      sinks.push({
        id: "automatic-answer",
        idempotent: false,
        async apply(_frame, identity) {
          await applyEventConfirmed(event, identity.signal, captured);
          const requestId = typeof request.requestId === "string" ? request.requestId : "";
          await writers.interactions.answerSelection(requestId, takeSelectionLabel(state, captured, request));
        },
      });
    }
    return sinks;
  }

  function request<T>(name: string, start: (signal: AbortSignal) => Promise<T>): Promise<T> {
    if (state.disposed) return Promise.reject(scopeError(STORE_DISPOSED));
    return requests.run(name, start);
  }

  /** The session record again: meta, stats and busy, each unless an event changed it meanwhile; failures change nothing. */
  async function refreshSession(): Promise<void> {
    const generation = state.generation;
    const before = new Map((["meta", "stats", "busy"] as const).map((key) => [key, scalarWrites.get(key) ?? 0]));
    let answer: unknown;
    try {
      answer = await request("session:refresh", (signal) => options.sessionFn(sessionId, signal));
    } catch {
      return;
    }
    if (state.disposed || state.generation !== generation || !isRecord(answer)) return;
    const changes = emptyChanges();
    const unchanged = (key: "meta" | "stats" | "busy") => (scalarWrites.get(key) ?? 0) === before.get(key);
    // An event that changed the record meanwhile carries only some fields: they stay on top of
    // the fresh record instead of replacing it (the title would be lost).
    setTracked(changes, "meta", unchanged("meta") ? answer : { ...answer, ...(state.meta ?? {}) });
    if (unchanged("stats")) setTracked(changes, "stats", answer.stats ?? null);
    if (unchanged("busy") && typeof answer.status === "string") setTracked(changes, "busy", answer.status === "busy");
    commit(changes);
  }

  function setTracked<K extends ScalarKey>(changes: Changes, key: K, value: SessionState[K]): void {
    if (Object.is(state[key], value)) return;
    state[key] = value;
    changes.scalars.add(key);
  }

  function setScalarNow<K extends ScalarKey>(key: K, value: SessionState[K]): void {
    if (state.disposed) return;
    const changes = emptyChanges();
    setTracked(changes, key, value);
    commit(changes);
  }

  function dispose(): void {
    if (state.disposed) return;
    state.disposed = true;
    state.generation += 1;
    writers.retry.interrupt();
    const waiting = flushWaiters;
    flushWaiters = [];
    const aborted = new Error("session store disposed");
    aborted.name = "AbortError";
    for (const waiter of waiting) waiter.reject(aborted);
    sending.keepUnansweredFlush();
    requests.abortAll();
    state.deltaBuffer.clear();
    flushScheduled = false;
    state.gapPending = false;
    state.refetchLastOnIdle = false;
    state.sequence = { counter: 0, byId: new Map(), tombstones: new Set() };
    writers.images.dispose();
    gapFlag.dispose();
    commitListeners.clear();
  }

  const memory = createViewMemory(sessionId, board, {
    setVerbosity: (value) => setScalarNow("verbosity", value),
    setExpandAll: (value) => setScalarNow("expandAll", value),
    expandAll: () => {
      board.track("scalar:expandAll");
      return state.expandAll;
    },
  });
  const internals: StoreInternals = {
    state,
    board,
    options,
    request,
    commit,
    onCommit(listener) {
      commitListeners.add(listener);
      return () => void commitListeners.delete(listener);
    },
    turn,
  };

  // Built writers replace their placeholders; writers passed through the seams win over both.
  const gapFlag = createGapFlag(state, options, {
    reconcile: (mode) => writers.sync.reconcile(mode),
    syncGap: (force, reason) => writers.sync.syncGap(force, reason),
  });
  const viewSync = createViewSync({
    state,
    options,
    ask,
    commit,
    request,
    scopeSignal: () => scopeSignal,
    mergePage: (page) => history.mergePage(page, state.sequence.counter),
    setGapFlag: gapFlag.set,
    syncGap: (force, reason) => writers.sync.syncGap(force, reason),
  });
  const writes = (key: ScalarKey | "pendingMessages") => scalarWrites.get(key) ?? 0;
  const history = createHistorySync({
    state,
    options,
    ask,
    commit,
    request,
    writes,
    applyFrame: viewSync.applyFrame,
    setGapFlag: gapFlag.set,
    checkOrphanedSend: () => writers.send.checkOrphanedSend(),
    replayPendingInteractions: () => writers.sync.replayPendingInteractions(),
  });
  const repairs = createReconcile({
    state,
    options,
    ask,
    commit,
    request,
    writes,
    applyEvent,
    syncGap: (force, reason) => writers.sync.syncGap(force, reason),
    checkOrphanedSend: () => writers.send.checkOrphanedSend(),
    loopTurnEnd: (reason, at) => writers.send.loopTurnEnd(reason, at),
    flushHeldQueue: () => writers.send.flushHeldQueue(),
    offerQueueResend: (reason) => writers.send.offerQueueResend(reason),
  });
  writers.images = { ...createImageWriters(internals), ...seams.writers?.images };
  writers.sync = {
    ...writers.sync,
    loadInitial: history.loadInitial,
    loadOlder: history.loadOlder,
    syncGap: history.syncGap,
    refetchLastPage: history.refetchLastPage,
    reconcile: repairs.reconcile,
    mergeReconcile: repairs.mergeReconcile,
    convergeQueue: repairs.convergeQueue,
    recoverRealtimeState: repairs.recoverRealtimeState,
    replayPendingInteractions: repairs.replayPendingInteractions,
    applyViewFrame: viewSync.applyViewFrame,
    viewHoldsFrame: viewSync.viewHoldsFrame,
    viewRecovery: viewSync.viewRecovery,
    ...seams.writers?.sync,
  };
  const sendDeps = { state, options, ask, turn, board, commit, request, writes, refreshSession };
  const sending = createSending(sendDeps);
  writers.send = { ...writers.send, ...sending, ...seams.writers?.send };
  writers.interactions = { ...createInteractionWriters({ state, options, request, commit }), ...seams.writers?.interactions };
  writers.retry = {
    retryTurn: createRetryTurn(sendDeps),
    interrupt() {
      retryBookOf(sessionId).interrupt();
      interruptRotation(sessionId);
    },
    ...seams.writers?.retry,
  };

  return {
    sessionId,
    ...reads,
    ...memory,
    applyEvent,
    applyEventConfirmed: (event, signal) => applyEventConfirmed(event, signal),
    eventApplicationSinks,
    flushDeltas,
    setDraft: (text) => setScalarNow("draft", text),
    setSseState: (value) => {
      setScalarNow("sseState", value);
      if (!state.disposed) viewSync.noteSseState(value);
    },
    refreshSession,
    scrollTop: 0,
    dispose,
    // Writers of other work, reached through their seams so a later implementation plugs in.
    loadInitial: (load) => writers.sync.loadInitial(load),
    loadOlder: () => writers.sync.loadOlder(),
    syncGap: (force = false, reason = "unknown") => writers.sync.syncGap(force, reason),
    reconcile: (mode) => writers.sync.reconcile(mode),
    convergeQueue: () => writers.sync.convergeQueue(),
    recoverRealtimeState: () => writers.sync.recoverRealtimeState(),
    replayPendingInteractions: () => writers.sync.replayPendingInteractions(),
    sendPrompt: (text, attachments) => writers.send.sendPrompt(text, attachments),
    noteOptimisticUser: (text, attachments, since, clientRequestId) => writers.send.noteOptimisticUser(text, attachments, since, clientRequestId),
    retryPendingMessage: (id) => writers.send.retryPendingMessage(id),
    queuedPrompts: () => writers.send.queuedPrompts(),
    insertQueued: (id) => writers.send.insertQueued(id),
    removeQueued: (id) => writers.send.removeQueued(id),
    recallQueued: (id) => writers.send.recallQueued(id),
    drainEngineQueued: () => writers.send.drainEngineQueued(),
    removeMessage: (id) => writers.send.removeMessage(id),
    abort: () => writers.send.abort(),
    compact: (instructions) => writers.send.compact(instructions),
    toggleTodo: (id) => writers.send.toggleTodo(id),
    loopCommand: (argument) => writers.send.loopCommand(argument),
    loopSnapshot: () => writers.send.loopSnapshot(),
    retryTurn: (automatic) => writers.retry.retryTurn(automatic),
    resolvePermission: (requestId, decision) => writers.interactions.resolvePermission(requestId, decision),
    resolveQuestion: (requestId, answer) => writers.interactions.resolveQuestion(requestId, answer),
    resolveQuestionMulti: (requestId, selections, doneLabel) => writers.interactions.resolveQuestionMulti(requestId, selections, doneLabel),
    imageScope: (messageId, partId) => writers.images.imageScope(messageId, partId),
    loadImageReference: (messageId, partId, href) => writers.images.loadImageReference(messageId, partId, href),
    writers,
    internals,
  };
}
