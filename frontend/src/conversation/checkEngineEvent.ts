// Checks an engine event against the contract in `engineEvents.ts`: the envelope, the session
// fields, and the data fields each type is read by. Tests run every engine script and every
// event the browser harness receives through it, so the events the conversation code is tested
// with stay honest; it answers every problem it finds (an empty list means the event is sound).
import {
  ENGINE_MESSAGE_PART_KINDS,
  SESSION_EVENT_TYPES,
  WINDOW_EVENT_TYPES,
} from "./engineEvents";

type Rule =
  | "string" // non-empty text
  | "text" // any text
  | "number"
  | "boolean"
  | "object"
  | "array"
  | "message"
  | "frame"
  | readonly string[]; // one of these texts
type Fields = Record<string, Rule | `${Exclude<Rule, readonly string[]>}?`>;

const TERMINAL = ["completed", "aborted", "error"] as const;

// Only the fields the reducer reads; other fields pass unchecked.
const DATA_RULES: Record<string, Fields> = {
  "message.start": { "": "message" },
  "message.end": { "": "message" },
  "message.delta": { messageId: "string", partId: "string", partType: ["text", "thinking"], delta: "text" },
  "message.removed": { messageId: "string" },
  "queue.snapshot": { steering: "number", followUp: "number", items: "array", stopEpisode: "object?" },
  "queue.lost": { messageIds: "array" },
  "queue.updated": { steering: "number", followUp: "number", dispatchedMessageId: "string?" },
  "session.state": { pendingInteractionCount: "number", pendingInteraction: "object?", currentTool: "object?" },
  "session.status": { status: ["busy", "idle"], turnStartedAt: "number?", reason: "text?", error: "text?" },
  "session.activity": { intent: "text" },
  "session.title": { title: "text", status: "text?" },
  "session.error": { message: "text", code: "text?", retryable: "boolean?", tovuErrorType: "text?", messageId: "string?" },
  "session.view": { "": "frame" },
  "session.view.delta": { "": "frame" },
  "stats.updated": {},
  "todo.updated": { todos: "array" },
  "tool.start": { toolCallId: "string", tool: "string", title: "text?", messageId: "string?", startedAt: "number?" },
  "tool.update": { toolCallId: "string" },
  "tool.end": { toolCallId: "string", status: ["success", "error"], error: "text?", durationMs: "number?", images: "array?", tovu: "object?" },
  "retry.start": { attempt: "number?", delayMs: "number?", error: "text?" },
  "compaction.end": { reason: "text?", tovu: "object?" },
  "commands.updated": { commands: "array" },
  "command.output": { command: "text?", output: "text?" },
  "meta.change": { kind: ["model", "thinking_level", "service_tier", "mode"], value: "string" },
  "notice.message": { content: "string", customType: "text?" },
  "subagent.start": { subagentId: "string" },
  "subagent.progress": { subagentId: "string" },
  "subagent.end": { subagentId: "string", status: "string", durationMs: "number?", summary: "text?" },
  "subagent.state": { id: "string", state: "string" },
  "subagent.message": { subagentId: "string", message: "message" },
  "subagents.snapshot": { asOf: "number", subagents: "array" },
  "permission.requested": { requestId: "string", sessionId: "string" },
  "permission.resolved": { requestId: "string", decision: "string" },
  "question.requested": { requestId: "string", sessionId: "string", questions: "array?", toolCallId: "string?" },
  "question.resolved": { requestId: "string" },
};

const SESSION_TYPES = new Set<string>(SESSION_EVENT_TYPES);
const WINDOW_TYPES = new Set<string>(WINDOW_EVENT_TYPES);
const PART_KINDS = new Set<string>(ENGINE_MESSAGE_PART_KINDS);
const VIEW_KINDS = new Set(["snapshot", "change", "delta", "reset"]);

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const isTime = (value: unknown) => typeof value === "number" && Number.isFinite(value) && value >= 0;
const isSeq = (value: unknown) => Number.isSafeInteger(value) && (value as number) >= 0;

function checkPart(part: unknown, where: string, problems: string[]): void {
  if (!isObject(part)) return void problems.push(`${where} is not an object`);
  if (typeof part.id !== "string" || part.id === "") problems.push(`${where}.id must be non-empty text`);
  if (typeof part.kind !== "string" || !PART_KINDS.has(part.kind)) {
    return void problems.push(`${where}.kind ${JSON.stringify(part.kind)} is not a part kind`);
  }
  const need = (field: string, test: (value: unknown) => boolean, what: string) => {
    if (!test(part[field])) problems.push(`${where}.${field} must be ${what}`);
  };
  switch (part.kind) {
    case "text":
    case "thinking":
      return need("text", (v) => typeof v === "string", "text");
    case "image":
      return need("image", isObject, "an object");
    case "attachment":
      return need("attachment", isObject, "an object");
    case "tool":
      return need("toolCallId", (v) => typeof v === "string" && v !== "", "non-empty text");
    case "fallback":
      return need("label", (v) => typeof v === "string", "text");
  }
}

function checkMessage(message: unknown, where: string, problems: string[]): void {
  if (!isObject(message)) return void problems.push(`${where} is not an object`);
  if (typeof message.id !== "string" || message.id === "") problems.push(`${where}.id must be non-empty text`);
  if (typeof message.role !== "string" || message.role === "") problems.push(`${where}.role must be non-empty text`);
  if (!isTime(message.createdAt)) problems.push(`${where}.createdAt must be ms since the epoch`);
  if (!Array.isArray(message.parts)) return void problems.push(`${where}.parts must be a list`);
  const ids = new Set<string>();
  message.parts.forEach((part, index) => {
    checkPart(part, `${where}.parts[${index}]`, problems);
    const id = isObject(part) ? part.id : undefined;
    if (typeof id === "string") {
      if (ids.has(id)) problems.push(`${where}.parts repeats the id ${JSON.stringify(id)}`);
      ids.add(id);
    }
  });
}

function checkFrame(frame: Record<string, unknown>, problems: string[]): void {
  if (frame.version !== 1) problems.push("view frame version must be 1");
  if (typeof frame.boot !== "string" || typeof frame.epoch !== "string") problems.push("view frame needs boot and epoch texts");
  if (!isSeq(frame.revision)) problems.push("view frame revision must be a safe integer ≥ 0");
  if (typeof frame.kind !== "string" || !VIEW_KINDS.has(frame.kind)) return void problems.push(`view frame kind ${JSON.stringify(frame.kind)} is unknown`);
  if (frame.kind === "snapshot" || frame.kind === "change") {
    if (!Array.isArray(frame.items)) return void problems.push("view frame items must be a list");
    frame.items.forEach((item, index) => {
      const where = `data.items[${index}]`;
      if (!isObject(item)) return void problems.push(`${where} is not an object`);
      checkMessage(item.message, `${where}.message`, problems);
      if (!isSeq(item.contentVersion) || !isSeq(item.ordinal)) problems.push(`${where} needs contentVersion and ordinal`);
      if (typeof item.streaming !== "boolean") problems.push(`${where}.streaming must be true or false`);
    });
    if (!Array.isArray(frame.queue)) problems.push("view frame queue must be a list");
    if (!isObject(frame.receipts)) problems.push("view frame receipts must be an object");
    if (typeof frame.busy !== "boolean") problems.push("view frame busy must be true or false");
    if (frame.kind === "change" && !isSeq(frame.prevRevision)) problems.push("view change needs prevRevision");
    const terminal = frame.terminal;
    if (terminal !== undefined && terminal !== null) {
      if (!isObject(terminal) || !TERMINAL.includes(terminal.reason as never) || !isTime(terminal.at)) {
        problems.push("view frame terminal must be {revision, reason, at}");
      }
    }
  }
  if (frame.kind === "delta") {
    for (const field of ["messageId", "partId"]) if (typeof frame[field] !== "string") problems.push(`view delta needs ${field}`);
    if (frame.partType !== "text" && frame.partType !== "thinking") problems.push("view delta partType must be text or thinking");
    if (!isSeq(frame.offset) || !isSeq(frame.contentVersion) || typeof frame.delta !== "string") {
      problems.push("view delta needs offset, delta and contentVersion");
    }
  }
}

function checkField(data: Record<string, unknown>, name: string, rule: string | readonly string[], problems: string[]): void {
  const optional = typeof rule === "string" && rule.endsWith("?");
  const kind = typeof rule === "string" ? rule.replace(/\?$/, "") : rule;
  const value = name === "" ? data : data[name];
  const where = name === "" ? "data" : `data.${name}`;
  if (value === undefined && optional) return;
  if (typeof kind !== "string") {
    if (!kind.includes(value as string)) problems.push(`${where} must be one of ${kind.join(", ")}`);
    return;
  }
  const fail = (what: string) => problems.push(`${where} must be ${what}`);
  switch (kind) {
    case "string":
      if (typeof value !== "string" || value === "") fail("non-empty text");
      return;
    case "text":
      if (typeof value !== "string") fail("text");
      return;
    case "number":
      if (typeof value !== "number" || !Number.isFinite(value)) fail("a number");
      return;
    case "boolean":
      if (typeof value !== "boolean") fail("true or false");
      return;
    case "object":
      if (!isObject(value)) fail("an object");
      return;
    case "array":
      if (!Array.isArray(value)) fail("a list");
      return;
    case "message":
      return checkMessage(value, where, problems);
    case "frame":
      return checkFrame(value as Record<string, unknown>, problems);
  }
}

/**
 * The problems of one engine event, or an empty list. Unknown types count as problems: the
 * reducer ignores them, so a script using one would test nothing.
 */
export function checkEngineEvent(event: unknown): string[] {
  const problems: string[] = [];
  if (!isObject(event)) return ["the event is not an object"];
  const type = event.type;
  if (typeof type !== "string" || type === "") return ["type must be non-empty text"];
  if (!isSeq(event.seq)) problems.push("seq must be a safe integer ≥ 0");
  if (typeof event.boot !== "string" || event.boot === "") problems.push("boot must be non-empty text");
  if (!isTime(event.ts)) problems.push("ts must be ms since the epoch");
  if (!isObject(event.data)) return [...problems, "data must be an object"];
  const sessionScoped = SESSION_TYPES.has(type);
  if (!sessionScoped && !WINDOW_TYPES.has(type)) return [...problems, `unknown type ${JSON.stringify(type)}`];
  if (sessionScoped) {
    if (typeof event.sessionId !== "string" || event.sessionId === "") problems.push("sessionId must be non-empty text");
    if (typeof event.workspace !== "string") problems.push("workspace must be text");
  }
  for (const [name, rule] of Object.entries(DATA_RULES[type] ?? {})) checkField(event.data, name, rule, problems);
  const data = event.data;
  if ((type === "permission.requested" || type === "question.requested") && data.sessionId !== event.sessionId) {
    problems.push("data.sessionId must be the event's session");
  }
  return problems;
}

/** Checks a list of events as one stream: each event, then contiguous seq and non-decreasing ts
 * within each boot. */
export function checkEngineEventStream(events: readonly unknown[]): string[] {
  const problems: string[] = [];
  let last: { boot: string; seq: number; ts: number } | null = null;
  events.forEach((event, index) => {
    for (const problem of checkEngineEvent(event)) problems.push(`#${index}: ${problem}`);
    if (!isObject(event)) return;
    const { boot, seq, ts } = event as { boot: string; seq: number; ts: number };
    if (last && last.boot === boot) {
      if (seq !== last.seq + 1) problems.push(`#${index}: seq ${seq} does not follow ${last.seq}`);
      if (ts < last.ts) problems.push(`#${index}: ts ${ts} goes back from ${last.ts}`);
    }
    last = { boot, seq, ts };
  });
  return problems;
}
