// Sending a prompt: the optimistic user message, the engine's answer that gives it its real id,
// and what a failure leaves behind (a held item after 409, a failed message with its reason).
import { isRecord, nonEmptyText } from "../engineEvent";
import { firstTextOf, type SessionMessage } from "../records";
import { rekeyMessage } from "../reducer/messages";
import { appendMessage, setScalar, touchMessage, touchPending } from "../reducer/context";
import { inViewMode, nextCounter, type SessionState } from "../state";
import { updateStopEpisode } from "../stopEpisode";
import { addHeldItem, saveHeldQueue } from "./heldQueue";
import { failReasonOf, isConflict, removeMessageEntry, write, type SendDeps } from "./sendContext";
import { beginRequest } from "./turnState";

export interface SendOptions {
  /** Send an existing (or this new) message id instead of a fresh `local_` one. */
  reuseId?: string;
  clientRequestId?: string;
  queue?: "steer" | "followUp";
  /** Pass every failure on and leave the message for the caller. */
  rethrowOnFail?: boolean;
}

const TAKEN_RECEIPTS = new Set(["admitted", "removed"]);

/** Whether the session view's receipts show the engine took the client request. */
export function receiptShowsTaken(state: SessionState, clientRequestId: string): boolean {
  const queued = new Set(state.view.queue.map((entry) => entry.messageId));
  for (const [messageId, receipt] of Object.entries(state.view.receipts)) {
    if (receipt.clientRequestId !== clientRequestId) continue;
    if (receipt.localCompleted || TAKEN_RECEIPTS.has(receipt.state)) return true;
    if (receipt.state === "queued" && queued.has(receipt.messageId ?? messageId)) return true;
  }
  return false;
}

const hasFileParts = (message: SessionMessage) => message.parts.some((part) => part.kind === "image" || part.kind === "attachment");

export function localMessageId(deps: SendDeps): string {
  return `local_${deps.options.now()}_${nextCounter(deps.state)}`;
}

export function createSend(deps: SendDeps) {
  const { state, options, turn } = deps;

  /** The engine's answer: its stop episode, and the engine id that the local message becomes. */
  function adopt(localId: string, answer: unknown): void {
    write(deps, (ctx) => {
      const payload = isRecord(answer) ? answer : {};
      if (payload.stopEpisode === undefined) state.lastStopActionId = null;
      else updateStopEpisode(ctx, payload.stopEpisode);
      const engineId = nonEmptyText(payload.messageId);
      const local = state.messages.get(localId);
      if (!engineId || !local) return;
      const known = state.messages.get(engineId);
      if (!known || engineId === localId) {
        rekeyMessage(ctx, localId, engineId);
        return;
      }
      if (known.role !== "user") return;
      if (!known.clientRequestId && local.clientRequestId) known.clientRequestId = local.clientRequestId;
      if (local.localAttachments && !known.localAttachments && !hasFileParts(known)) known.localAttachments = local.localAttachments;
      touchMessage(ctx, engineId);
      const held = state.heldQueue.findIndex((item) => item.id === localId);
      if (held >= 0) {
        state.heldQueue.splice(held, 1);
        saveHeldQueue(state);
      }
      removeMessageEntry(ctx, localId);
    });
  }

  /** Answers null when the failure leaves the message waiting; throws when it failed for good. */
  function settleFailure(id: string, text: string, attachments: unknown[], clientRequestId: string, opts: SendOptions, error: unknown): null {
    if (receiptShowsTaken(state, clientRequestId)) return null;
    if (opts.rethrowOnFail) throw error;
    const outcome = write(deps, (ctx) => {
      state.inFlightSend = false;
      setScalar(ctx, "sending", false);
      setScalar(ctx, "sendingSince", null);
      const message = state.messages.get(id);
      if (!opts.queue && isConflict(error)) {
        removeMessageEntry(ctx, id);
        addHeldItem(ctx, { text, attachments, clientRequestId });
        return "held";
      }
      if (message?.acceptanceUnknown) return "unknown";
      if (message) {
        delete message.pending;
        message.failed = true;
        message.failReason = failReasonOf(error);
        touchMessage(ctx, id);
        touchPending(ctx);
      }
      return "failed";
    });
    if (outcome === "failed") throw error;
    return null;
  }

  async function send(text: string, attachments: unknown[], opts: SendOptions = {}): Promise<unknown> {
    if (state.disposed) return null;
    const id = opts.reuseId ?? localMessageId(deps);
    const existing = state.messages.get(id);
    const clientRequestId = opts.clientRequestId ?? existing?.clientRequestId ?? options.clientRequestIdFn();
    state.sentClientRequestIds.add(clientRequestId);
    const requestKey = `request:${clientRequestId}`;
    const body: Record<string, unknown> = { text, clientRequestId };
    if (attachments.length > 0) body.attachments = attachments;
    if (opts.queue) body.queue = opts.queue;
    const generation = state.generation;
    // The prompt leaves before its message is drawn: drawing lays the transcript out, which would
    // hold the request back by as long. Nothing the engine answers is read before this turn ends.
    const answering = deps.request("prompt", (signal) => options.promptFn(state.sessionId, body, signal));
    write(deps, (ctx) => {
      const now = options.now();
      if (existing) {
        existing.clientRequestId = clientRequestId;
        existing.requestKey = requestKey;
        touchMessage(ctx, id);
      } else {
        const message: SessionMessage = { id, role: "user", createdAt: now, parts: [{ id: "p_0", kind: "text", text }], clientRequestId, requestKey };
        if (inViewMode(state) || opts.queue) message.pending = true;
        if (opts.queue === "steer") message.steering = true;
        if (attachments.length > 0) message.localAttachments = attachments;
        appendMessage(ctx, message);
      }
      beginRequest(state, turn, requestKey);
      if (!opts.queue) {
        setScalar(ctx, "sending", true);
        setScalar(ctx, "sendingSince", now);
        state.inFlightSend = true;
        turn.firstSendAt ??= now;
      }
    });
    let answer: unknown;
    try {
      answer = await answering;
    } catch (error) {
      if (state.disposed || state.generation !== generation) return null;
      return settleFailure(id, text, attachments, clientRequestId, opts, error);
    }
    if (!state.disposed && state.generation === generation) adopt(id, answer);
    return answer;
  }

  /** Shows a prompt another view already sent (the first prompt that created the session). */
  function noteOptimisticUser(text: string, attachments: unknown[] = [], since?: number, clientRequestId?: string): void {
    if (state.disposed) return;
    write(deps, (ctx) => {
      const at = since ?? options.now();
      if (inViewMode(state)) {
        if (clientRequestId) {
          state.sentClientRequestIds.add(clientRequestId);
          const known = Object.values(state.view.receipts).some((receipt) => receipt.clientRequestId === clientRequestId);
          if (known || [...state.messages.values()].some((message) => message.clientRequestId === clientRequestId)) return;
        }
        const message: SessionMessage = { id: localMessageId(deps), role: "user", createdAt: at, parts: [{ id: "p_0", kind: "text", text }], pending: true };
        if (clientRequestId) message.clientRequestId = clientRequestId;
        if (attachments.length > 0) message.localAttachments = attachments;
        appendMessage(ctx, message);
        return;
      }
      for (const message of state.messages.values()) {
        if (message.role !== "user" || message.failed) continue;
        if ((message.pending || message.id.startsWith("local_")) && firstTextOf(message) === text) return;
      }
      if (clientRequestId) state.sentClientRequestIds.add(clientRequestId);
      setScalar(ctx, "sending", true);
      setScalar(ctx, "sendingSince", at);
      turn.firstSendAt ??= at;
      const message: SessionMessage = { id: localMessageId(deps), role: "user", createdAt: at, parts: [{ id: "p_0", kind: "text", text }] };
      if (clientRequestId) message.clientRequestId = clientRequestId;
      if (attachments.length > 0) message.localAttachments = attachments;
      appendMessage(ctx, message);
    });
  }

  async function retryPendingMessage(messageId: string): Promise<void> {
    const message = state.messages.get(messageId);
    if (!message || state.disposed) return;
    write(deps, (ctx) => removeMessageEntry(ctx, messageId));
    const opts: SendOptions = message.clientRequestId ? { clientRequestId: message.clientRequestId } : {};
    await send(firstTextOf(message), message.localAttachments ?? [], opts);
  }

  function removeMessage(messageId: string): void {
    if (state.disposed) return;
    write(deps, (ctx) => removeMessageEntry(ctx, messageId));
  }

  return { send, noteOptimisticUser, retryPendingMessage, removeMessage };
}

export type Sender = ReturnType<typeof createSend>;
