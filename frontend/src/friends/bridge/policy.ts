// Which friends bridge requests may leave, and on what terms: each endpoint family fixes the
// answer size limit, the time-out and whether a busy key store is worth one more attempt.
import { FriendBridgeError } from "../protocol/errors";
import { isIdentifier, isMobileNumber, isPlainRecord } from "../protocol/grammars";
import { validateFriendCommand } from "../protocol/validateCommand";

export type FriendBridgeOperation =
  | "command" | "chat" | "manual" | "recovery" | "reception" | "groups" | "file-json" | "file-stream";
export type FriendBridgeMethod = "GET" | "POST" | "PATCH";

export interface FriendBridgeRequest {
  operation: FriendBridgeOperation;
  /** The daemon path, beginning with "/frends/". */
  path: string;
  method: FriendBridgeMethod;
  /** A JSON-able value; for file-json also raw bytes (a byte array or a blob). */
  body?: unknown;
  mode: "json" | "stream";
  signal?: AbortSignal;
  /** The owner revision the caller started under; the current one when absent. */
  ownerRevision?: number;
  /** When given, must equal the family's own value. */
  timeoutMs?: number;
  limit?: number;
  /** false switches the busy retry off. */
  retryReadBusy?: boolean;
}

export interface FriendRequestPolicy {
  body: unknown;
  timeoutMs: number;
  limit: number;
  retryReadBusy: boolean;
  retryGuard: boolean;
  pendingKey: boolean;
  binary: boolean;
}

const KIB = 1024;
const MIB = 1024 * KIB;
const SECOND = 1000;
const DEFAULT_LIMIT = 256 * KIB;
const DEFAULT_TIMEOUT = 20 * SECOND;
export const FRIEND_STREAM_LIMIT_BYTES = 16 * MIB;

const COMMAND_READ_OPERATIONS = new Set([
  "list", "search", "show", "blocked.list", "requests.list", "invite.list", "notifications.list",
  "notifications.unread-count", "devices.list", "permissions.show", "conversations.list", "messages.list",
  "events.sync", "inbox.list", "outbox.list", "status", "doctor",
]);
const CHAT_PATHS = new Set([
  "prepare", "me", "changes", "device/name", "share/begin", "share/revoke", "share/client/begin",
  "share/client/code", "share/client/finish", "share/client/cancel", "share/reciprocal",
]);
const CHAT_BUSY_RETRY = new Set(["prepare", "me", "changes"]);
const MANUAL_PATHS = new Set(["begin", "current", "revoke"]);
const RECEPTION_PATHS = new Set([
  "send", "view", "jobs", "policy", "policy/reset", "models", "devices", "execution-catalog",
  "connection/open", "pending-key", "storage", "storage/clear",
]);
const FILE_JSON_PATHS = new Set([
  "files/status", "files/download", "files/download-cancel", "files/inspect", "files/save", "files/local",
  "files/preview-ticket", "files/cancel", "files/retry", "uploads/begin", "uploads/status", "uploads/finish",
]);
const LOWER_HEX_ID = "[0-9a-f-]{36}";
const ANY_HEX_ID = "[0-9a-fA-F-]{36}";
const STATUS_PATH = new RegExp(`^share/status/${LOWER_HEX_ID}$`);
const MANUAL_STATUS_PATH = new RegExp(`^status/${ANY_HEX_ID}$`);
const UPLOAD_BLOCK_PATH = /^uploads\/[A-Za-z0-9_-]{1,128}\/block\/[0-9]{1,6}$/;
const GROUP_PATH = new RegExp(
  `^/frends/groups(?:` +
    `|/invites` +
    `|/invites/${ANY_HEX_ID}/(?:accept|decline)` +
    `|/${ANY_HEX_ID}(?:/(?:members|leave|messages|evaluate|settings|read))?` +
    `|/${ANY_HEX_ID}/members/${ANY_HEX_ID}/settings` +
    `)$`,
);
const GROUP_SETTINGS_PATH = new RegExp(`^/frends/groups/${ANY_HEX_ID}(?:/members/${ANY_HEX_ID})?/settings$`);
const SMS_CODE = /^[0-9]{4,12}$/;
const MAX_PASSWORD_LENGTH = 128;

type Family = Omit<FriendRequestPolicy, "pendingKey" | "binary"> & { pendingKey?: boolean; binary?: boolean };

function refuse(status = 400): never {
  throw new FriendBridgeError("invalid_request", status);
}

function family(limit: number, timeoutMs: number, retryGuard: boolean, retryReadBusy: boolean, body: unknown): Family {
  return { body, limit, timeoutMs, retryGuard, retryReadBusy: retryGuard && retryReadBusy };
}

function subPath(path: string, prefix: string): string | null {
  return path.startsWith(prefix) ? path.slice(prefix.length) : null;
}

function hasExactKeys(value: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(value);
  return own.length === keys.length && keys.every((key) => Object.hasOwn(value, key));
}

/** The recovery body rebuilt from its accepted fields; anything else is refused. */
function recoveryBody(step: string, body: unknown): Record<string, string> {
  if (body === undefined && step === "begin") return {};
  if (!isPlainRecord(body)) refuse();
  if (step === "begin") return hasExactKeys(body, []) ? {} : refuse();
  const ceremonyId = isIdentifier(body.ceremonyId) ? body.ceremonyId : refuse();
  if (step === "code") return hasExactKeys(body, ["ceremonyId"]) ? { ceremonyId } : refuse();
  if (body.method === "password") {
    const { phone, password } = body;
    if (!hasExactKeys(body, ["ceremonyId", "method", "phone", "password"]) || !isMobileNumber(phone)) refuse();
    if (typeof password !== "string" || password === "" || password.length > MAX_PASSWORD_LENGTH) refuse();
    return { ceremonyId, method: "password", phone, password };
  }
  if (body.method === "sms") {
    const { code } = body;
    if (!hasExactKeys(body, ["ceremonyId", "method", "code"]) || typeof code !== "string" || !SMS_CODE.test(code)) refuse();
    return { ceremonyId, method: "sms", code };
  }
  return refuse();
}

function isRawBody(body: unknown): boolean {
  return body instanceof Uint8Array || body instanceof ArrayBuffer || (typeof Blob !== "undefined" && body instanceof Blob);
}

function familyOf(request: FriendBridgeRequest): Family {
  const { operation, path, method, body } = request;
  const json = request.mode === "json";
  switch (operation) {
    case "command": {
      if (path !== "/frends/command" || method !== "POST" || !json) refuse();
      const envelope = validateFriendCommand(body);
      return family(2 * MIB, DEFAULT_TIMEOUT, true, COMMAND_READ_OPERATIONS.has(envelope.operation), envelope);
    }
    case "chat": {
      const rest = subPath(path, "/frends/chat/");
      if (rest === null || !json) refuse();
      const status = STATUS_PATH.test(rest);
      if (!status && !CHAT_PATHS.has(rest)) refuse();
      return family(DEFAULT_LIMIT, DEFAULT_TIMEOUT, true, status || CHAT_BUSY_RETRY.has(rest), body);
    }
    case "manual": {
      const rest = subPath(path, "/frends/manual/");
      if (rest === null || !json || (!MANUAL_PATHS.has(rest) && !MANUAL_STATUS_PATH.test(rest))) refuse();
      const current = method === "GET" && rest === "current";
      return family(DEFAULT_LIMIT, DEFAULT_TIMEOUT, current, current, body);
    }
    case "recovery": {
      const rest = subPath(path, "/frends/recovery/");
      if (rest === null || method !== "POST" || !json || !["begin", "code", "finish"].includes(rest)) refuse();
      return family(DEFAULT_LIMIT, DEFAULT_TIMEOUT, false, false, recoveryBody(rest, body));
    }
    case "reception": {
      const rest = subPath(path, "/frends/reception/");
      if (rest === null || !json || !RECEPTION_PATHS.has(rest)) refuse();
      const catalog = rest === "execution-catalog";
      const longSend = rest === "send" && isPlainRecord(body) && (Object.hasOwn(body, "files") || Object.hasOwn(body, "uploads"));
      const busyRetry = body === undefined || rest === "view" || catalog;
      const limit = catalog ? MIB + 16 * KIB : MIB;
      return { ...family(limit, longSend ? 180 * SECOND : DEFAULT_TIMEOUT, true, busyRetry, body), pendingKey: rest === "pending-key" };
    }
    case "groups": {
      const checked = path.split("?", 1)[0]!;
      if (!json || !GROUP_PATH.test(checked)) refuse();
      if (method === "PATCH" && !GROUP_SETTINGS_PATH.test(checked)) refuse();
      return family(MIB, DEFAULT_TIMEOUT, true, method === "GET", body);
    }
    case "file-json": {
      const rest = subPath(path, "/frends/reception/");
      if (rest === null || method !== "POST" || !json || (!FILE_JSON_PATHS.has(rest) && !UPLOAD_BLOCK_PATH.test(rest))) refuse(409);
      const timeout = rest === "files/save" ? 180 * SECOND : 60 * SECOND;
      return { ...family(DEFAULT_LIMIT, timeout, false, false, body), binary: isRawBody(body) };
    }
    case "file-stream":
      if (path !== "/frends/reception/files/content" || method !== "POST" || request.mode !== "stream") refuse(409);
      return family(FRIEND_STREAM_LIMIT_BYTES, 60 * SECOND, false, false, body);
    default:
      return refuse();
  }
}

/**
 * The terms of one request, or FriendBridgeError "invalid_request" (400; 409 for the file
 * families) when it fits no family or breaks its family's rules. Nothing has been sent yet.
 */
export function friendRequestPolicy(request: FriendBridgeRequest): FriendRequestPolicy {
  const fileFamily = request.operation === "file-json" || request.operation === "file-stream";
  if (request.method !== "GET" && request.method !== "POST" && request.method !== "PATCH") refuse(fileFamily ? 409 : 400);
  const found = familyOf(request);
  if (request.timeoutMs !== undefined && request.timeoutMs !== found.timeoutMs) refuse(fileFamily ? 409 : 400);
  if (request.limit !== undefined && request.limit !== found.limit) refuse(fileFamily ? 409 : 400);
  return {
    body: found.body,
    timeoutMs: found.timeoutMs,
    limit: found.limit,
    retryGuard: found.retryGuard,
    retryReadBusy: found.retryReadBusy && request.retryReadBusy !== false,
    pendingKey: found.pendingKey ?? false,
    binary: found.binary ?? false,
  };
}
