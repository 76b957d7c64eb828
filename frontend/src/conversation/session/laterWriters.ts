// Typed seams for the store's writers that belong to later work: view frames, history and gap
// sync, sending and queues, automatic retry, question answers and image history. Until each is
// built, its placeholder does nothing and answers a neutral value, so the reducer's follow-ups
// (gap sync, replay, loop turn end, held-queue flush ...) have a typed target already.
import type { ImageDescriptor, ImageScope } from "../images/scopes";
import type { EngineEvent } from "./engineEvent";
import type { EngineQueueItem, HeldQueueItem } from "./records";
import type { AutomaticRetry, RetryOutcome } from "./retry/retryTurn";
import type { AbortOutcome } from "./send/stop";
import type { LoopSnapshot } from "./send/loop";

export interface SyncWriters {
  /** Takes a valid session-view frame; returns false when the event is no such frame. */
  applyViewFrame(event: EngineEvent): boolean;
  /** `keepLocalMissing` false drops settled messages the page no longer has (a reload after a branch). */
  loadInitial(options?: { keepLocalMissing?: boolean }): Promise<void>;
  loadOlder(): Promise<void>;
  syncGap(force?: boolean, reason?: string): Promise<boolean>;
  /** Answers whether it succeeded (false after a 404 marked reconcile unsupported). */
  reconcile(mode: "light" | "full"): Promise<boolean>;
  mergeReconcile(payload: Record<string, unknown>): void;
  refetchLastPage(): Promise<void>;
  convergeQueue(): Promise<boolean>;
  recoverRealtimeState(): Promise<boolean>;
  replayPendingInteractions(): Promise<boolean>;
  /** Whether a view recovery runs, and a promise for its end. */
  viewRecovery(): Promise<void> | null;
  /** Whether the store's view holds the frame (ready, in sync, same boot and epoch, revision reached). */
  viewHoldsFrame(event: EngineEvent): boolean;
}

export interface SendWriters {
  sendPrompt(text: string, attachments?: unknown[]): Promise<unknown>;
  noteOptimisticUser(text: string, attachments?: unknown[], since?: number, clientRequestId?: string): void;
  retryPendingMessage(messageId: string): Promise<void>;
  queuedPrompts(): (HeldQueueItem | EngineQueueItem)[];
  insertQueued(id: string): Promise<void>;
  removeQueued(id: string): void;
  recallQueued(messageId: string): Promise<unknown>;
  drainEngineQueued(): Promise<void>;
  removeMessage(id: string): void;
  abort(): Promise<AbortOutcome>;
  compact(instructions?: string): Promise<void>;
  toggleTodo(id: string): Promise<void>;
  loopCommand(argument: string): void;
  loopSnapshot(): LoopSnapshot;
  releaseQueued(messageId: string): void;
  flushHeldQueue(): void;
  offerQueueResend(reason: string): void;
  loopTurnEnd(reason: string, at: number): void;
  /** Checks whether a send the engine never took up is left hanging (after loads and reconciles). */
  checkOrphanedSend(): void;
}

export interface RetryWriters {
  retryTurn(automatic?: AutomaticRetry): Promise<RetryOutcome>;
  /** Stops the automatic-retry book and the credential rotation of the session. */
  interrupt(): void;
}

export interface InteractionWriters {
  resolvePermission(requestId: string, decision: string): Promise<void>;
  resolveQuestion(requestId: string, answer: unknown): Promise<void>;
  resolveQuestionMulti(requestId: string, selections: string[], doneLabel: string): Promise<void>;
  settleAskQuestion(toolCallId: string): void;
  answerSelection(requestId: string, label: string): Promise<void>;
}

export interface ImageWriters {
  /** The images known at a point of the transcript (a message, or one of its parts). */
  imageScope(messageId: string, partId?: string): ImageScope | null;
  /** The image a local reference written at that point names, or null. */
  loadImageReference(messageId: string, partId: string | undefined, href: string): Promise<ImageDescriptor | null>;
  dispose(): void;
}

export interface LaterWriters {
  sync: SyncWriters;
  send: SendWriters;
  retry: RetryWriters;
  interactions: InteractionWriters;
  images: ImageWriters;
}

const done = () => Promise.resolve();

export function placeholderWriters(): LaterWriters {
  return {
    sync: {
      applyViewFrame: () => false,
      loadInitial: done,
      loadOlder: done,
      syncGap: () => Promise.resolve(false),
      reconcile: () => Promise.resolve(false),
      mergeReconcile: () => {},
      refetchLastPage: done,
      convergeQueue: () => Promise.resolve(false),
      recoverRealtimeState: () => Promise.resolve(false),
      replayPendingInteractions: () => Promise.resolve(false),
      viewRecovery: () => null,
      viewHoldsFrame: () => false,
    },
    send: {
      sendPrompt: () => Promise.resolve(null),
      noteOptimisticUser: () => {},
      retryPendingMessage: done,
      queuedPrompts: () => [],
      insertQueued: done,
      removeQueued: () => {},
      recallQueued: () => Promise.resolve(null),
      drainEngineQueued: done,
      removeMessage: () => {},
      abort: () => Promise.resolve("settled"),
      compact: done,
      toggleTodo: done,
      loopCommand: () => {},
      loopSnapshot: () => ({ phase: "off", prompt: "", rounds: 0, limit: null, deadline: null }),
      releaseQueued: () => {},
      flushHeldQueue: () => {},
      offerQueueResend: () => {},
      loopTurnEnd: () => {},
      checkOrphanedSend: () => {},
    },
    retry: { retryTurn: () => Promise.resolve("stopped"), interrupt: () => {} },
    interactions: {
      resolvePermission: done,
      resolveQuestion: done,
      resolveQuestionMulti: done,
      settleAskQuestion: () => {},
      answerSelection: done,
    },
    images: { imageScope: () => null, loadImageReference: () => Promise.resolve(null), dispose: () => {} },
  };
}
