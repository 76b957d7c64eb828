// Operations on the two queues: the held queue the client keeps (insert, withdraw, flush) and
// the engine's queue (release, recall, drain), the resend offer after an interrupted turn and the
// orphan notice for a last message that never got an answer.
import { translate } from "../../../foundation/i18n";
import { isRecord } from "../engineEvent";
import type { HeldQueueItem } from "../records";
import { touchMessage, touchPending } from "../reducer/context";
import { updateStopEpisode } from "../stopEpisode";
import { restoreHeldItems, saveHeldQueue } from "./heldQueue";
import { isConflict, moveToEnd, removeMessageEntry, write, type SendDeps } from "./sendContext";
import { localMessageId, type Sender } from "./send";
import { beginRequest } from "./turnState";
import { userRequestKey } from "../records";

export function createQueueOps(deps: SendDeps, sender: Sender) {
  const { state, options } = deps;
  let flushing = false;
  /** The held items a flush took out, until the engine answers its prompt. */
  let flushInFlight: HeldQueueItem[] | null = null;
  let lastOfferAt = -Infinity;
  let orphanChecked = false;

  const sessionBusy = () => state.busy || state.inFlightSend;

  function takeHeld(id: string): HeldQueueItem | null {
    const index = state.heldQueue.findIndex((item) => item.id === id);
    if (index < 0) return null;
    const [item] = state.heldQueue.splice(index, 1);
    state.heldQueueRevision += 1;
    saveHeldQueue(state);
    return item!;
  }

  /** Sends a held item now: as steering while the session works, else as a fresh prompt. */
  async function insertQueued(id: string): Promise<void> {
    if (state.disposed) return;
    const item = takeHeld(id);
    if (!item) return;
    if (sessionBusy()) {
      write(deps, (ctx) => {
        const message = state.messages.get(id);
        if (message) {
          delete message.heldQueue;
          message.steering = true;
          touchMessage(ctx, id);
        }
        touchPending(ctx);
      });
      try {
        await sender.send(item.text, item.attachments, { queue: "steer", reuseId: id, clientRequestId: item.clientRequestId, rethrowOnFail: true });
      } catch (error) {
        write(deps, (ctx) => {
          const message = state.messages.get(id);
          if (message) delete message.steering;
          restoreHeldItems(ctx, [item]);
        });
        throw error;
      }
      return;
    }
    const newId = localMessageId(deps);
    write(deps, (ctx) => {
      const message = state.messages.get(id);
      if (!message) return;
      removeMessageEntry(ctx, id);
      delete message.heldQueue;
      delete message.pending;
      message.id = newId;
      state.messages.set(newId, message);
      state.timeline.push({ type: "message", id: newId });
      touchMessage(ctx, newId);
    });
    await sender.send(item.text, item.attachments, { reuseId: newId, clientRequestId: item.clientRequestId });
  }

  function removeQueued(id: string): void {
    if (state.disposed || !takeHeld(id)) return;
    write(deps, (ctx) => removeMessageEntry(ctx, id));
  }

  /**
   * Sends every held item as one prompt (texts joined by a blank line). A failure the engine did
   * not answer with 409 puts the items back at the front, so they survive a reload.
   */
  function flushHeldQueue(): void {
    if (state.disposed || flushing || sessionBusy() || state.heldQueue.length === 0) return;
    flushing = true;
    const items = state.heldQueue.splice(0);
    state.heldQueueRevision += 1;
    saveHeldQueue(state);
    write(deps, (ctx) => {
      for (const item of items) removeMessageEntry(ctx, item.id);
    });
    const joinedId = localMessageId(deps);
    const text = items.map((item) => item.text).join("\n\n");
    const attachments = items.flatMap((item) => item.attachments);
    flushInFlight = items;
    void sender
      .send(text, attachments, { reuseId: joinedId, clientRequestId: items[0]!.clientRequestId })
      .catch((error: unknown) => {
        if (state.disposed || isConflict(error)) return;
        write(deps, (ctx) => {
          removeMessageEntry(ctx, joinedId);
          restoreHeldItems(ctx, items);
        });
      })
      .finally(() => {
        flushing = false;
        flushInFlight = null;
      });
  }

  /**
   * The store is being disposed while a flush's prompt is unanswered: that prompt is about to be
   * aborted, so its items go back to the saved queue now, before whoever disposes the store (a
   * deleted session) clears its keys. The next store of the session shows them again; their
   * client request id lets the engine recognise a prompt it did take.
   */
  function keepUnansweredFlush(): void {
    const items = flushInFlight;
    if (!items) return;
    flushInFlight = null;
    state.heldQueue.unshift(...items);
    state.heldQueueRevision += 1;
    saveHeldQueue(state);
  }

  /** The engine dispatched a queued message: it is on its way, so it stops being pending. */
  function releaseQueued(messageId: string): void {
    if (state.disposed || state.heldQueue.some((item) => item.id === messageId)) return;
    write(deps, (ctx) => {
      const message = state.messages.get(messageId);
      if (!message || message.role !== "user" || !message.pending) return;
      delete message.pending;
      delete message.steering;
      touchMessage(ctx, messageId);
      touchPending(ctx);
      beginRequest(state, deps.turn, userRequestKey(message));
      moveToEnd(ctx, messageId);
    });
  }

  async function recallQueued(messageId: string): Promise<unknown> {
    if (state.disposed) return null;
    return deps.request("queue:recall", (signal) => options.recallQueuedFn(state.sessionId, messageId, signal));
  }

  async function drainEngineQueued(): Promise<void> {
    if (state.disposed) return;
    try {
      const answer = await deps.request("queue:drain", (signal) => options.drainQueuedFn(state.sessionId, signal));
      if (isRecord(answer) && answer.stopEpisode !== undefined) write(deps, (ctx) => void updateStopEpisode(ctx, answer.stopEpisode));
    } catch (error) {
      if (state.disposed) return;
      options.toastFn(translate(isConflict(error) ? "session.queue.drainBusy" : "session.queue.drainFailed"), "info");
    }
  }

  /** After an interrupted turn: offers to resend what still waits in either queue. */
  function offerQueueResend(_reason: string): void {
    if (state.disposed) return;
    const at = options.now();
    if (at <= lastOfferAt) return;
    lastOfferAt = at;
    const count = state.heldQueue.length + state.queue.followUp;
    if (count === 0) return;
    options.toastFn(translate("session.queue.resumeOffer", { count }), "info", () => {
      if (state.heldQueue.length > 0) flushHeldQueue();
      if (state.queue.followUp > 0) void drainEngineQueued();
    });
  }

  /** Once per store, after the first load that finds the session idle: a last user message with no answer. */
  function checkOrphanedSend(): void {
    if (orphanChecked || state.disposed || state.busy || state.sending || state.inFlightSend) return;
    orphanChecked = true;
    for (let i = state.timeline.length - 1; i >= 0; i -= 1) {
      const entry = state.timeline[i]!;
      if (entry.type !== "message") continue;
      const message = state.messages.get(entry.id);
      if (!message) continue;
      if (message.role !== "user" || message.pending || message.heldQueue || message.steering) return;
      const firstSend = deps.turn.firstSendAt;
      if (firstSend !== null && firstSend <= message.createdAt) return;
      options.toastFn(translate("session.orphanUser.notice"), "info");
      return;
    }
  }

  return { insertQueued, removeQueued, flushHeldQueue, keepUnansweredFlush, releaseQueued, recallQueued, drainEngineQueued, offerQueueResend, checkOrphanedSend };
}
