// The engine's session events as the conversation code reads them: the envelope on the global
// event stream and the data of each type. The engine may send more fields than named here; they
// are kept as given. A message part names its kind in `kind`; the engine's own extras sit in an
// object under `tovu`.

/** Every event on "/agent/events" once parsed. */
export interface EngineEventEnvelope<Type extends string = string, Data = Record<string, unknown>> {
  type: Type;
  /** Stream position: contiguous within one boot. */
  seq: number;
  /** The engine process that produced the stream. */
  boot: string;
  /** Absent on window-wide events (notices, configuration). */
  sessionId?: string;
  workspace?: string;
  /** Milliseconds since the epoch; never decreases along the stream. */
  ts: number;
  data: Data;
  /** Set on a frame that announces the current head (no data for subscribers). */
  baseline?: boolean;
}

// ---- messages ------------------------------------------------------------------------------

/** A stored image or attachment as the engine describes it. */
export interface EngineFileDescriptor {
  mime: string;
  path: string;
  name: string;
  size: number;
  sha256: string;
  assetId: string;
  url: string;
  sourcePath?: string;
  viewEvidence?: unknown;
}

export type EngineMessagePart =
  | { id: string; kind: "text" | "thinking"; text: string }
  | { id: string; kind: "image"; image: EngineFileDescriptor }
  | { id: string; kind: "attachment"; attachment: EngineFileDescriptor }
  | { id: string; kind: "tool"; toolCallId: string }
  | { id: string; kind: "compaction"; reason?: string; shortSummary?: string; summary?: string; tokensBefore?: number }
  | { id: string; kind: "command"; command: string; output: string }
  | { id: string; kind: "redactedThinking" }
  | { id: string; kind: "fallback"; label: string; data?: unknown };

export type EngineMessagePartKind = EngineMessagePart["kind"];

export const ENGINE_MESSAGE_PART_KINDS: readonly EngineMessagePartKind[] = Object.freeze([
  "text", "thinking", "image", "attachment", "tool", "compaction", "command", "redactedThinking", "fallback",
]);

export interface EngineUsage {
  inputTokens?: number;
  outputTokens?: number;
  cacheReadTokens?: number;
  cacheWriteTokens?: number;
  [key: string]: unknown;
}

export interface EngineError {
  code?: string;
  message?: string;
  retryable?: boolean;
  tovuErrorType?: string;
  providerId?: string;
  messageId?: string;
  [key: string]: unknown;
}

export interface EngineMessage {
  id: string;
  role: "user" | "assistant" | (string & {});
  createdAt: number;
  parts: EngineMessagePart[];
  queued?: boolean;
  steering?: boolean;
  synthetic?: boolean;
  developer?: boolean;
  attribution?: string;
  displayText?: string;
  displaySource?: string;
  usage?: EngineUsage;
  finishReason?: string;
  previousMessageId?: string;
  error?: EngineError;
  [key: string]: unknown;
}

export interface MessageDeltaData {
  messageId: string;
  partId: string;
  partType: "text" | "thinking";
  delta: string;
}

// ---- session, queue and status -------------------------------------------------------------

export type TerminalReason = "completed" | "aborted" | "error";

export interface SessionStatusData {
  status: "busy" | "idle";
  turnStartedAt?: number;
  reason?: TerminalReason;
  error?: string;
}

export interface QueueItem {
  messageId: string;
  text: string;
  timestamp: number;
  queue: "steer" | "followUp" | (string & {});
  clientRequestId?: string;
}

export interface StopEpisode {
  epoch: number;
  ownerEpoch?: number;
  count: 0 | 1 | 2;
  phase: "idle" | "settling" | "continuing" | "stopped";
  canStop?: boolean;
  lastActionId?: string;
}

export interface QueueSnapshotData {
  steering: number;
  followUp: number;
  items: QueueItem[];
  stopEpisode?: StopEpisode;
}

export interface QueueUpdatedData {
  steering: number;
  followUp: number;
  dispatchedMessageId?: string;
}

export interface SessionStateData {
  pendingInteractionCount: number;
  pendingInteraction?: { title?: string };
  currentTool?: { toolCallId?: string };
}

export interface TodoItem {
  id: string;
  content: string;
  status: "pending" | "in_progress" | "completed" | (string & {});
  [key: string]: unknown;
}

// ---- tools, interactions, subagents ---------------------------------------------------------

export interface FileChange {
  path: string;
  kind?: string;
  additions?: number;
  deletions?: number;
  [key: string]: unknown;
}

export interface ToolStartData {
  toolCallId: string;
  tool: string;
  title?: string;
  args?: unknown;
  messageId?: string;
  startedAt?: number;
  [key: string]: unknown;
}

export interface ToolEndData {
  toolCallId: string;
  status: "success" | "error";
  result?: unknown;
  error?: string;
  durationMs?: number;
  todoSnapshot?: TodoItem[];
  images?: EngineFileDescriptor[];
  tovu?: { fileChanges?: FileChange[]; [key: string]: unknown };
}

export interface PermissionRequestedData {
  requestId: string;
  sessionId: string;
  tool?: string;
  toolCallId?: string;
  title?: string;
  args?: unknown;
  [key: string]: unknown;
}

export interface QuestionRequestedData {
  requestId: string;
  sessionId: string;
  kind?: string;
  toolCallId?: string;
  questions?: unknown[];
  title?: string;
  options?: unknown[];
  doneOption?: string;
  askIdentity?: unknown;
  [key: string]: unknown;
}

export interface SubagentStartData {
  subagentId: string;
  parentToolCallId?: string;
  name?: string;
  role?: string;
  task?: string;
  startedAt?: number;
  model?: string;
  [key: string]: unknown;
}

// ---- session views --------------------------------------------------------------------------

export interface SessionViewItem {
  message: EngineMessage;
  contentVersion: number;
  ordinal: number;
  streaming: boolean;
}

export interface SessionViewReceipt {
  clientRequestId: string;
  state: "queued" | "admitted" | "removed" | "lost";
  localCompleted?: boolean;
  messageId?: string;
}

interface SessionViewFrameBase {
  version: 1;
  boot: string;
  epoch: string;
  revision: number;
}

export interface SessionViewSnapshot extends SessionViewFrameBase {
  kind: "snapshot";
  items: SessionViewItem[];
  removed?: string[];
  queue: QueueItem[];
  receipts: Record<string, SessionViewReceipt>;
  busy: boolean;
  turnStartedAt?: number | null;
  terminal?: { revision: number; reason: TerminalReason; at: number } | null;
}

export interface SessionViewChange extends Omit<SessionViewSnapshot, "kind"> {
  kind: "change";
  prevRevision: number;
}

export interface SessionViewDelta extends SessionViewFrameBase {
  kind: "delta";
  messageId: string;
  partId: string;
  partType: "text" | "thinking";
  offset: number;
  delta: string;
  contentVersion: number;
}

export type SessionViewFrame = SessionViewSnapshot | SessionViewChange | SessionViewDelta | (SessionViewFrameBase & { kind: "reset" });

// ---- the types -------------------------------------------------------------------------------

/** Event types carried by one session (they come with `sessionId` and `workspace`). */
export const SESSION_EVENT_TYPES = Object.freeze([
  "message.start", "message.delta", "message.end", "message.removed",
  "queue.snapshot", "queue.lost", "queue.updated",
  "session.state", "session.status", "session.activity", "session.title", "session.updated", "session.error",
  "session.view", "session.view.delta",
  "stats.updated", "todo.updated", "prompt.settled",
  "compaction.start", "compaction.end", "retry.start", "retry.end",
  "tool.start", "tool.update", "tool.end",
  "commands.updated", "command.output", "meta.change", "notice.message",
  "subagent.start", "subagent.progress", "subagent.end", "subagent.state", "subagent.message", "subagents.snapshot",
  "permission.requested", "permission.resolved", "question.requested", "question.resolved",
  "session.created", "session.deleted",
] as const);

/** Window-wide types (no session needed). "config.updated" may also name a session. */
export const WINDOW_EVENT_TYPES = Object.freeze([
  "server.connected", "server.heartbeat", "stream.reset", "notice", "config.updated", "provider.oauth", "workspace.changed",
] as const);

export type SessionEventType = (typeof SESSION_EVENT_TYPES)[number];
export type WindowEventType = (typeof WINDOW_EVENT_TYPES)[number];
export type EngineEventType = SessionEventType | WindowEventType;

/** The data each type carries, for the types whose data the conversation code reads closely. */
export interface EngineEventDataMap {
  "message.start": EngineMessage;
  "message.end": EngineMessage;
  "message.delta": MessageDeltaData;
  "message.removed": { messageId: string };
  "queue.snapshot": QueueSnapshotData;
  "queue.lost": { messageIds: string[] };
  "queue.updated": QueueUpdatedData;
  "session.state": SessionStateData;
  "session.status": SessionStatusData;
  "session.activity": { intent: string };
  "session.title": { title: string; status?: "generating" | (string & {}) };
  "session.error": EngineError;
  "session.view": SessionViewFrame;
  "session.view.delta": SessionViewFrame;
  "todo.updated": { todos: TodoItem[] };
  "tool.start": ToolStartData;
  "tool.update": { toolCallId: string; partial: unknown };
  "tool.end": ToolEndData;
  "permission.requested": PermissionRequestedData;
  "permission.resolved": { requestId: string; decision: string };
  "question.requested": QuestionRequestedData;
  "question.resolved": { requestId: string; answer: unknown };
  "subagent.start": SubagentStartData;
  "subagent.end": { subagentId: string; status: string; durationMs?: number; summary?: string; task?: string };
  "subagent.message": { subagentId: string; message: EngineMessage };
  "retry.start": { attempt?: number; delayMs?: number; error?: string; fromModel?: string; toModel?: string };
}

export type EngineEvent<T extends EngineEventType = EngineEventType> = EngineEventEnvelope<
  T,
  T extends keyof EngineEventDataMap ? EngineEventDataMap[T] : Record<string, unknown>
>;
