// The held queue: prompts the client keeps itself until the session can take them (a send the
// engine refused with 409, a loop round while busy). Saved in local storage so a reload keeps
// them; each item shows as a pending user message marked `heldQueue`.
import { isRecord } from "../engineEvent";
import type { HeldQueueItem, SessionMessage } from "../records";
import { appendMessage, touchPending, type ReduceContext } from "../reducer/context";
import { nextCounter, type SessionState } from "../state";
import { heldQueueKey, writeHeldQueue } from "../viewMemory";
import { readStoredJson } from "../../../foundation/bridge/storage";

export function saveHeldQueue(state: SessionState): void {
  writeHeldQueue(state.sessionId, state.heldQueue);
}

export function heldMessage(item: HeldQueueItem): SessionMessage {
  const message: SessionMessage = {
    id: item.id,
    role: "user",
    createdAt: item.createdAt,
    parts: item.text ? [{ id: "p_0", kind: "text", text: item.text }] : [],
    pending: true,
    heldQueue: true,
    clientRequestId: item.clientRequestId,
    requestKey: `request:${item.clientRequestId}`,
  };
  if (item.attachments.length > 0) message.localAttachments = item.attachments;
  return message;
}

/** Appends an item (saved) and shows its pending message. */
export function addHeldItem(
  ctx: ReduceContext,
  fields: { text: string; attachments: unknown[]; clientRequestId: string },
): HeldQueueItem {
  const { state } = ctx;
  const item: HeldQueueItem = { id: `q_${ctx.now()}_${nextCounter(state)}`, createdAt: ctx.now(), held: true, ...fields };
  state.heldQueue.push(item);
  state.heldQueueRevision += 1;
  saveHeldQueue(state);
  appendMessage(ctx, heldMessage(item));
  touchPending(ctx);
  return item;
}

/** Puts items back at the front of the queue (saved), with their messages. */
export function restoreHeldItems(ctx: ReduceContext, items: HeldQueueItem[]): void {
  const { state } = ctx;
  state.heldQueue.unshift(...items);
  state.heldQueueRevision += 1;
  saveHeldQueue(state);
  for (const item of items) {
    const message = state.messages.get(item.id);
    if (message) {
      Object.assign(message, { pending: true, heldQueue: true });
      ctx.changes.messages.add(item.id);
    } else {
      appendMessage(ctx, heldMessage(item));
    }
  }
  touchPending(ctx);
}

/**
 * The saved queue as the store restores it: entries need a string text and either text or
 * attachments; a missing id, time or client request id is made up.
 */
export function readSavedHeldQueue(state: SessionState, now: () => number, newRequestId: () => string): HeldQueueItem[] {
  const stored = readStoredJson(heldQueueKey(state.sessionId));
  if (!Array.isArray(stored)) return [];
  const items: HeldQueueItem[] = [];
  for (const entry of stored) {
    if (!isRecord(entry) || typeof entry.text !== "string") continue;
    const attachments = Array.isArray(entry.attachments) ? entry.attachments : [];
    if (entry.text.trim() === "" && attachments.length === 0) continue;
    items.push({
      id: typeof entry.id === "string" && entry.id ? entry.id : `q_${now()}_${nextCounter(state)}`,
      text: entry.text,
      attachments,
      createdAt: typeof entry.createdAt === "number" ? entry.createdAt : now(),
      clientRequestId: typeof entry.clientRequestId === "string" && entry.clientRequestId ? entry.clientRequestId : newRequestId(),
      held: true,
    });
  }
  return items;
}
