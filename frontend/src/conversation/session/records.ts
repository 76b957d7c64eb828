// Records of one session's runtime store: the transcript messages and their parts, tools,
// interactions, subagents, timeline markers and queue items. All plain data; the store owns them.
import { finite, isRecord, list, text, type Payload } from "./engineEvent";

export interface AttachmentDescriptor {
  mime?: unknown;
  path?: unknown;
  name?: unknown;
  size?: unknown;
  sha256?: unknown;
  assetId?: unknown;
  url?: unknown;
  sourcePath?: unknown;
  viewEvidence?: unknown;
  [key: string]: unknown;
}

export type MessagePart =
  | { id: string; kind: "text" | "thinking"; text: string; startedAt?: number; endedAt?: number }
  | { id: string; kind: "image"; attachment: unknown }
  | { id: string; kind: "tool"; toolCallId: string }
  | { id: string; kind: "attachment"; attachment: unknown }
  | {
      id: string;
      kind: "compaction";
      compactionReason: unknown;
      shortSummary?: unknown;
      summary?: unknown;
      tokensBefore?: number;
    }
  | { id: string; kind: "command"; command: unknown; text: unknown }
  | { id: string; kind: "redactedThinking" }
  | { id: string; kind: "fallback"; label: unknown; data?: unknown };

export type TextPart = Extract<MessagePart, { kind: "text" | "thinking" }>;

export interface TokenUsage {
  inputTokens?: number;
  outputTokens?: number;
  [key: string]: unknown;
}

export interface SessionMessage {
  id: string;
  role: string;
  createdAt: number;
  parts: MessagePart[];
  pending?: boolean;
  failed?: boolean;
  failReason?: string;
  streaming?: boolean;
  steering?: boolean;
  heldQueue?: boolean;
  acceptanceUnknown?: boolean;
  clientRequestId?: string;
  synthetic?: boolean;
  developer?: boolean;
  attribution?: string;
  displayText?: string;
  displaySource?: string;
  finishReason?: string;
  usage?: TokenUsage;
  /** When the turn this reply ended ran: {startedAt, endedAt, durationMs}, as the engine sent it. */
  turnTiming?: unknown;
  localAttachments?: unknown[];
  /** The turn the message belongs to: `request:<clientRequestId>` or `message:<id>`. */
  requestKey?: string;
}

export interface TimelineEntry {
  type: "message" | "marker";
  id: string;
}

export type MarkerKind =
  | "question" | "permission" | "error" | "compaction" | "command" | "meta" | "notice" | "ttsr" | "branch" | "fallback";

export interface TimelineMarker {
  id: string;
  kind: MarkerKind;
  ts: number;
  [field: string]: unknown;
}

/** Markers rebuilt from every history load carry one of these prefixes. */
export const HISTORY_MARKER_PREFIXES = ["mch_", "mme_", "mno_", "mtt_", "mbr_", "mfb_"] as const;

export function isHistoryMarkerId(id: string): boolean {
  return HISTORY_MARKER_PREFIXES.some((prefix) => id.startsWith(prefix));
}

export type ToolStatus = "running" | "success" | "error";

export interface ToolRecord {
  toolCallId: string;
  tool?: string;
  title?: string;
  args?: unknown;
  messageId?: string;
  startedAt?: number;
  status: ToolStatus;
  result?: unknown;
  error?: string;
  durationMs?: number;
  todoSnapshot?: unknown;
  images?: unknown[];
  fileChanges?: unknown;
  historyResultMissing?: boolean;
  [field: string]: unknown;
}

export type Resolution =
  | { decision: unknown }
  | { answer: unknown; selectionPending?: boolean }
  | { invalidated: true };

export interface SelectionSubmission {
  selections: string[];
  generation: number;
  identity: unknown;
  finalized: boolean;
}

export interface InteractionRecord {
  kind: "permission" | "question";
  request: Payload;
  resolved?: Resolution;
  nativeResultSettled?: boolean;
  selectionSubmission?: SelectionSubmission;
  /** A selection prompt the multi-select drive answered: no card. */
  selectedByDrive?: boolean;
}

export type SubagentStatus = "running" | "yielded" | "parked" | "done" | "error" | "aborted";

export interface SubagentRecord {
  subagentId: string;
  status: SubagentStatus;
  [field: string]: unknown;
}

export interface HeldQueueItem {
  id: string;
  text: string;
  attachments: unknown[];
  createdAt: number;
  clientRequestId: string;
  held: true;
}

export interface EngineQueueItem {
  id: string;
  text: string;
  attachments: unknown[];
  createdAt: number;
  queue: "steer" | "followUp";
}

export interface QueueCounts {
  steering: number;
  followUp: number;
}

export interface StopEpisode {
  epoch: number;
  ownerEpoch?: number;
  count: number;
  phase: string;
  canStop: boolean;
  lastActionId?: string;
}

export interface RetryBanner {
  attempt: number;
  delayMs: number;
  error: unknown;
  fromModel?: unknown;
  toModel?: unknown;
}

export interface PendingInteraction {
  count: number;
  title: string;
}

const SHA256 = /^[0-9a-f]{64}$/;

/** An image descriptor the transcript may show: complete, content-addressed and with a URL. */
export function isValidImage(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { mime, path, name, size, sha256, assetId, url } = value;
  return (
    typeof mime === "string" && mime.startsWith("image/") &&
    typeof path === "string" && path !== "" &&
    typeof name === "string" &&
    typeof size === "number" && size >= 0 &&
    typeof sha256 === "string" && SHA256.test(sha256) &&
    assetId === sha256 &&
    typeof url === "string"
  );
}

/** Converts one engine message part; unknown kinds give nothing. */
export function convertPart(raw: unknown): MessagePart | null {
  if (!isRecord(raw)) return null;
  const id = text(raw.id) ?? "";
  switch (raw.kind) {
    case "text":
    case "thinking":
      return { id, kind: raw.kind, text: text(raw.text) ?? "" };
    case "image":
      return { id, kind: "image", attachment: raw.image };
    case "tool":
      return { id, kind: "tool", toolCallId: text(raw.toolCallId) ?? "" };
    case "attachment":
      return { id, kind: "attachment", attachment: raw.attachment };
    case "compaction": {
      const part: MessagePart = { id, kind: "compaction", compactionReason: raw.reason };
      if (raw.shortSummary !== undefined && raw.shortSummary !== null) part.shortSummary = raw.shortSummary;
      if (raw.summary !== undefined && raw.summary !== null) part.summary = raw.summary;
      const tokensBefore = finite(raw.tokensBefore);
      if (tokensBefore !== undefined) part.tokensBefore = tokensBefore;
      return part;
    }
    case "command":
      return { id, kind: "command", command: raw.command, text: raw.output };
    case "redactedThinking":
      return { id, kind: "redactedThinking" };
    case "fallback":
      return raw.data === undefined ? { id, kind: "fallback", label: raw.label } : { id, kind: "fallback", label: raw.label, data: raw.data };
    default:
      return null;
  }
}

export function convertParts(raw: unknown): MessagePart[] {
  const parts: MessagePart[] = [];
  for (const item of list(raw)) {
    const part = convertPart(item);
    if (part) parts.push(part);
  }
  return parts;
}

export function isTextPart(part: MessagePart | undefined): part is TextPart {
  return part?.kind === "text" || part?.kind === "thinking";
}

/** The request key of a user message: the prompt's client id when known, else its own id. */
export function userRequestKey(message: SessionMessage): string {
  return message.clientRequestId ? `request:${message.clientRequestId}` : `message:${message.id}`;
}

/**
 * What a tool read returns. A history record whose result the engine could not supply reads as
 * still running while the session's pending interaction waits on it (an "ask" the user has not
 * answered yet), unless that ask already finished.
 */
export function readTool(
  record: ToolRecord | undefined,
  pendingInteractionToolId: string | null,
  finishedAsks: ReadonlySet<string>,
): ToolRecord | undefined {
  if (!record) return undefined;
  if (
    record.status === "error" && record.historyResultMissing &&
    pendingInteractionToolId === record.toolCallId && !finishedAsks.has(record.toolCallId)
  ) {
    const { error: _error, ...rest } = record;
    return { ...rest, status: "running" };
  }
  return record;
}

export function firstTextOf(message: SessionMessage): string {
  const part = message.parts.find((p) => p.kind === "text");
  return part && part.kind === "text" ? part.text : "";
}

