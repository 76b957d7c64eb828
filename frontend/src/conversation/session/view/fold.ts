// Folding view frames into the view state. A frame that does not follow what the view holds
// never corrupts it: it only marks the view `needsSync` (change frames wait in a bounded buffer
// for the next snapshot), and the store recovers from a history page.
import { isRecord } from "../engineEvent";
import {
  frameKey, type ChangeFrame, type DeltaFrame, type SessionViewFrame, type SnapshotFrame, type ViewItem, type ViewQueueItem,
  type ViewReceipt, type ViewTerminal,
} from "./frame";

export const PENDING_FRAME_LIMIT = 256;
export const PENDING_BYTES_LIMIT = 4 * 1024 * 1024;

export interface SessionViewState {
  boot: string;
  epoch: string;
  revision: number;
  items: Map<string, ViewItem>;
  queue: ViewQueueItem[];
  receipts: Record<string, ViewReceipt>;
  busy: boolean;
  turnStartedAt: number | null;
  terminal: ViewTerminal | null;
  ready: boolean;
  needsSync: boolean;
  /** The key the view waits for, or null. */
  wanted: string | null;
  /** Keys of earlier epochs: their frames are ignored for good. */
  retired: Set<string>;
  /** Buffered change frames (with their JSON size) waiting for a snapshot. */
  pending: { frame: ChangeFrame; bytes: number }[];
  pendingBytes: number;
  /** Message ids that must not come back in this view. */
  tombstones: Set<string>;
}

export function createViewState(): SessionViewState {
  return {
    boot: "",
    epoch: "",
    revision: 0,
    items: new Map(),
    queue: [],
    receipts: {},
    busy: false,
    turnStartedAt: null,
    terminal: null,
    ready: false,
    needsSync: false,
    wanted: null,
    retired: new Set(),
    pending: [],
    pendingBytes: 0,
    tombstones: new Set(),
  };
}

export function viewKey(view: SessionViewState): string {
  return frameKey(view);
}

/**
 * What a fold did: nothing; only flagged the view for a resync (or buffered a frame); appended
 * streamed text in sync; or folded content (items, queue, busy state).
 */
export type FoldOutcome = "ignored" | "flagged" | "delta" | "folded";

const utf8 = new TextEncoder();

function markNeedsSync(view: SessionViewState, key: string): FoldOutcome {
  const otherKey = key !== viewKey(view);
  const changed = !view.needsSync || (otherKey && view.wanted !== key);
  view.needsSync = true;
  if (otherKey) view.wanted = key;
  return changed ? "flagged" : "ignored";
}

function bufferChange(view: SessionViewState, frame: ChangeFrame): void {
  const key = frameKey(frame);
  if (view.pending.some((entry) => entry.frame.revision === frame.revision && frameKey(entry.frame) === key)) return;
  const bytes = utf8.encode(JSON.stringify(frame)).length;
  if (view.pending.length + 1 > PENDING_FRAME_LIMIT || view.pendingBytes + bytes > PENDING_BYTES_LIMIT) {
    view.pending = [];
    view.pendingBytes = 0;
    return;
  }
  view.pending.push({ frame, bytes });
  view.pendingBytes += bytes;
}

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Folds a snapshot or change into the view; `reset` starts from an empty view of the frame's key. */
function foldContent(view: SessionViewState, frame: SnapshotFrame | ChangeFrame, reset: boolean): void {
  if (reset) {
    const oldKey = viewKey(view);
    if (view.epoch !== "" && oldKey !== frameKey(frame)) view.retired.add(oldKey);
    Object.assign(view, {
      revision: 0, items: new Map(), queue: [], receipts: {}, busy: false, turnStartedAt: null, terminal: null, tombstones: new Set(),
    });
  }
  for (const item of frame.items) {
    const id = item.message.id;
    if (view.tombstones.has(id)) continue;
    const previousId = item.message.previousMessageId;
    if (typeof previousId === "string" && previousId !== "" && previousId !== id) {
      view.items.delete(previousId);
      view.tombstones.add(previousId);
    }
    const stored = view.items.get(id);
    if (!stored || item.contentVersion > stored.contentVersion || (item.contentVersion === stored.contentVersion && !sameJson(item, stored))) {
      view.items.set(id, item);
    }
  }
  if (reset || frame.revision >= view.revision) {
    for (const id of frame.removed) {
      view.items.delete(id);
      view.tombstones.add(id);
    }
    view.receipts = { ...view.receipts, ...frame.receipts };
    view.queue = frame.queue.filter((entry) => {
      const receipt = view.receipts[entry.messageId];
      return !receipt || receipt.state === "queued";
    });
    view.busy = frame.busy;
    view.turnStartedAt = frame.busy ? frame.turnStartedAt : null;
    view.terminal = frame.terminal;
  }
  view.boot = frame.boot;
  view.epoch = frame.epoch;
  view.revision = Math.max(view.revision, frame.revision);
  view.ready = true;
  view.needsSync = false;
  view.wanted = null;
}

function foldSnapshot(view: SessionViewState, frame: SnapshotFrame): FoldOutcome {
  const key = frameKey(frame);
  if (view.wanted !== null && view.wanted !== key) return "ignored";
  foldContent(view, frame, !view.ready || key !== viewKey(view));
  const waiting = view.pending
    .map((entry) => entry.frame)
    .filter((buffered) => frameKey(buffered) === key && buffered.revision > view.revision)
    .sort((a, b) => a.revision - b.revision);
  view.pending = [];
  view.pendingBytes = 0;
  for (const buffered of waiting) foldChange(view, buffered);
  return "folded";
}

function foldChange(view: SessionViewState, frame: ChangeFrame): FoldOutcome {
  const key = frameKey(frame);
  const current = viewKey(view);
  if (key === current && frame.revision <= view.revision) return "ignored";
  if (!view.ready || key !== current || frame.prevRevision !== view.revision || view.needsSync) {
    bufferChange(view, frame);
    view.needsSync = true;
    if (key !== current) view.wanted = key;
    return "flagged";
  }
  foldContent(view, frame, false);
  return "folded";
}

function textOf(parts: unknown[], partId: string): { index: number; text: string } {
  const index = parts.findIndex((part) => isRecord(part) && part.id === partId);
  if (index < 0) return { index, text: "" };
  const part = parts[index] as Record<string, unknown>;
  return { index, text: typeof part.text === "string" ? part.text : "" };
}

function foldDelta(view: SessionViewState, frame: DeltaFrame): FoldOutcome {
  const key = frameKey(frame);
  if (!view.ready || key !== viewKey(view) || frame.revision > view.revision || view.needsSync) return markNeedsSync(view, key);
  const item = view.items.get(frame.messageId);
  if (!item || frame.contentVersion <= item.contentVersion) return "ignored";
  const parts = Array.isArray(item.message.parts) ? item.message.parts : [];
  const { index, text } = textOf(parts, frame.partId);
  if (frame.offset > text.length) return markNeedsSync(view, key);
  const overlap = Math.max(0, text.length - frame.offset);
  const compared = Math.min(overlap, frame.delta.length);
  if (text.slice(frame.offset, frame.offset + compared) !== frame.delta.slice(0, compared)) return markNeedsSync(view, key);
  const nextText = text + frame.delta.slice(overlap);
  const nextParts = [...parts];
  if (index < 0) nextParts.push({ id: frame.partId, kind: frame.partType, text: nextText });
  else nextParts[index] = { ...(parts[index] as Record<string, unknown>), text: nextText };
  // A new item object, so the projection sees the message changed.
  view.items.set(frame.messageId, { ...item, message: { ...item.message, parts: nextParts }, contentVersion: frame.contentVersion });
  return "delta";
}

/** Folds one frame into the view state (in place). Frames of a retired key are ignored. */
export function foldFrame(view: SessionViewState, frame: SessionViewFrame): FoldOutcome {
  const key = frameKey(frame);
  if (view.retired.has(key)) return "ignored";
  switch (frame.kind) {
    case "reset":
      if (key === viewKey(view) && frame.revision <= view.revision) return "ignored";
      view.wanted = key;
      view.needsSync = true;
      return "flagged";
    case "delta":
      return foldDelta(view, frame);
    case "snapshot":
      return foldSnapshot(view, frame);
    case "change":
      return foldChange(view, frame);
  }
}

/** Whether the view holds the frame: ready, in sync, same boot and epoch, its revision reached. */
export function viewHolds(view: SessionViewState, frame: SessionViewFrame): boolean {
  return view.ready && !view.needsSync && frameKey(frame) === viewKey(view) && view.revision >= frame.revision;
}
