// Session-view frames: the engine's authoritative, versioned picture of a session (messages,
// queue, receipts, busy state), sent whole ("snapshot"), as a step ("change"), as a text append
// ("delta") or as a notice that the picture must be fetched again ("reset").
import { isRecord, type Payload } from "../engineEvent";

export type ViewFrameKind = "snapshot" | "change" | "delta" | "reset";

export interface ViewItem {
  /** The engine message (id, role, createdAt, parts, error?, previousMessageId? ...). */
  message: Payload & { id: string };
  contentVersion: number;
  ordinal: number;
  streaming: boolean;
}

export interface ViewQueueItem {
  messageId: string;
  text: string;
  timestamp: number;
  queue: string;
  clientRequestId?: string;
}

export type ReceiptState = "queued" | "admitted" | "removed" | "lost";

export interface ViewReceipt {
  clientRequestId?: string;
  state: ReceiptState | string;
  localCompleted?: boolean;
  messageId?: string;
}

export interface ViewTerminal {
  revision: number;
  reason: string;
  at: number;
}

interface FrameBase {
  version: 1;
  boot: string;
  epoch: string;
  revision: number;
}

export interface ViewContent {
  items: ViewItem[];
  removed: string[];
  queue: ViewQueueItem[];
  receipts: Record<string, ViewReceipt>;
  busy: boolean;
  turnStartedAt: number | null;
  terminal: ViewTerminal | null;
}

export type SnapshotFrame = FrameBase & ViewContent & { kind: "snapshot" };
export type ChangeFrame = FrameBase & ViewContent & { kind: "change"; prevRevision: number };
export type DeltaFrame = FrameBase & {
  kind: "delta";
  messageId: string;
  partId: string;
  partType: string;
  offset: number;
  delta: string;
  contentVersion: number;
};
export type ResetFrame = FrameBase & { kind: "reset" };

export type SessionViewFrame = SnapshotFrame | ChangeFrame | DeltaFrame | ResetFrame;

const KINDS = new Set<string>(["snapshot", "change", "delta", "reset"]);

export function frameKey(frame: { boot: string; epoch: string }): string {
  return `${frame.boot}/${frame.epoch}`;
}

function num(value: unknown, fallback = 0): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

function item(raw: unknown): ViewItem | null {
  if (!isRecord(raw) || !isRecord(raw.message) || typeof raw.message.id !== "string" || raw.message.id === "") return null;
  return {
    message: raw.message as ViewItem["message"],
    contentVersion: num(raw.contentVersion),
    ordinal: num(raw.ordinal),
    streaming: raw.streaming === true,
  };
}

function queueItem(raw: unknown): ViewQueueItem | null {
  if (!isRecord(raw) || typeof raw.messageId !== "string" || raw.messageId === "") return null;
  const entry: ViewQueueItem = {
    messageId: raw.messageId,
    text: typeof raw.text === "string" ? raw.text : "",
    timestamp: num(raw.timestamp),
    queue: typeof raw.queue === "string" ? raw.queue : "followUp",
  };
  if (typeof raw.clientRequestId === "string" && raw.clientRequestId !== "") entry.clientRequestId = raw.clientRequestId;
  return entry;
}

function receipts(raw: unknown): Record<string, ViewReceipt> {
  const out: Record<string, ViewReceipt> = {};
  if (!isRecord(raw)) return out;
  for (const [id, value] of Object.entries(raw)) {
    if (!isRecord(value) || typeof value.state !== "string") continue;
    const receipt: ViewReceipt = { state: value.state };
    if (typeof value.clientRequestId === "string") receipt.clientRequestId = value.clientRequestId;
    if (value.localCompleted === true) receipt.localCompleted = true;
    if (typeof value.messageId === "string") receipt.messageId = value.messageId;
    out[id] = receipt;
  }
  return out;
}

function terminal(raw: unknown): ViewTerminal | null {
  if (!isRecord(raw)) return null;
  return { revision: num(raw.revision), reason: typeof raw.reason === "string" ? raw.reason : "", at: num(raw.at) };
}

function content(raw: Payload): ViewContent {
  const list = (value: unknown) => (Array.isArray(value) ? value : []);
  const busy = raw.busy === true;
  return {
    items: list(raw.items).map(item).filter((entry): entry is ViewItem => entry !== null),
    removed: list(raw.removed).filter((id): id is string => typeof id === "string"),
    queue: list(raw.queue).map(queueItem).filter((entry): entry is ViewQueueItem => entry !== null),
    receipts: receipts(raw.receipts),
    busy,
    turnStartedAt: busy && typeof raw.turnStartedAt === "number" ? raw.turnStartedAt : null,
    terminal: terminal(raw.terminal),
  };
}

/** The view frame carried by an event's data or a history page's `view`, or null when it is none. */
export function parseViewFrame(raw: unknown): SessionViewFrame | null {
  if (!isRecord(raw) || raw.version !== 1 || typeof raw.boot !== "string" || typeof raw.epoch !== "string") return null;
  const revision = raw.revision;
  if (typeof revision !== "number" || !Number.isSafeInteger(revision) || revision < 0) return null;
  if (typeof raw.kind !== "string" || !KINDS.has(raw.kind)) return null;
  const base: FrameBase = { version: 1, boot: raw.boot, epoch: raw.epoch, revision };
  switch (raw.kind) {
    case "reset":
      return { ...base, kind: "reset" };
    case "snapshot":
      return { ...base, ...content(raw), kind: "snapshot" };
    case "change":
      return { ...base, ...content(raw), kind: "change", prevRevision: num(raw.prevRevision, -1) };
    default:
      return {
        ...base,
        kind: "delta",
        messageId: typeof raw.messageId === "string" ? raw.messageId : "",
        partId: typeof raw.partId === "string" ? raw.partId : "",
        partType: typeof raw.partType === "string" ? raw.partType : "text",
        offset: num(raw.offset),
        delta: typeof raw.delta === "string" ? raw.delta : "",
        contentVersion: num(raw.contentVersion),
      };
  }
}
