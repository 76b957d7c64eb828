// The pending send in plain form and the checks of everything the pending store keeps or reads:
// the record, its reception target, the daemon's key record and the stored envelope. A breach of
// the record, key or envelope is "friend_pending_storage_invalid" (409); of a target,
// "invalid_conversation_route".
import {
  FRIEND_ATTACHMENT_MAX_BYTES,
  FriendBridgeError,
  FriendProtocolError,
  isConversationId,
  isIdentifier,
  isPlainRecord,
  utf8ByteLength,
} from "../protocol";
import { base64UrlLength, decodeBase64Url } from "./base64url";

export type PendingKind = "send" | "reply" | "reception";

export interface PendingFile {
  name: string;
  size: number;
}

export interface PendingSend {
  id: string;
  conversation: string;
  text: string;
  createdAt: number;
  files: PendingFile[];
  payload: { kind: PendingKind; body: Record<string, unknown> };
  failed?: true;
}

export interface ReceptionTarget {
  conversationKind: "agent" | "chat";
  mode: "new" | "continue";
  workspaceId: string | null;
  sessionId: string | null;
  onMissing: "error" | "new";
}

export interface PendingKeyRecord {
  version: 1;
  id: string;
  key: string;
}

export interface PendingEnvelope {
  version: 1;
  id: string;
  scope: string;
  keyId: string;
  iv: string;
  ciphertext: string;
}

export const PENDING_RECORD_MAX_BYTES = 128 * 1024;
const MAX_CREATED_AT = 8.64e15;
const MAX_TEXT_BYTES = 15_000;
const MAX_FILES = 32;
const GCM_TAG_BYTES = 16;
export const PENDING_CIPHERTEXT_MAX_CHARS = base64UrlLength(PENDING_RECORD_MAX_BYTES + GCM_TAG_BYTES);

const BODY_KEYS: Record<PendingKind, readonly string[]> = {
  send: ["to", "text", "idempotencyKey"],
  reply: ["request", "text", "idempotencyKey"],
  reception: [
    "to", "text", "idempotencyKey", "sourceSessionId", "sourceRef", "workspaceId", "execution", "target",
    "replyOnMissing", "sourceKind", "files", "uploads", "fileOnly", "operation",
  ],
};

const invalid = () => new FriendBridgeError("friend_pending_storage_invalid", 409);

function check(condition: boolean): void {
  if (!condition) throw invalid();
}

function hasExactly(record: Record<string, unknown>, required: readonly string[], optional: readonly string[] = []): boolean {
  return required.every((key) => Object.hasOwn(record, key)) && Object.keys(record).every((key) => required.includes(key) || optional.includes(key));
}

const isInteger = (value: unknown, min: number, max: number): value is number =>
  typeof value === "number" && Number.isSafeInteger(value) && !Object.is(value, -0) && value >= min && value <= max;

function isSendableText(value: unknown): value is string {
  if (typeof value !== "string" || value.trim() === "") return false;
  try {
    return utf8ByteLength(value) <= MAX_TEXT_BYTES;
  } catch {
    return false;
  }
}

/** A reception target, exactly as the daemon takes it; raises "invalid_conversation_route". */
export function validateReceptionTarget(target: unknown): ReceptionTarget {
  const fail = () => new FriendProtocolError("invalid_conversation_route");
  if (!isPlainRecord(target) || !hasExactly(target, ["conversationKind", "mode", "workspaceId", "sessionId", "onMissing"])) throw fail();
  const { conversationKind, mode, workspaceId, sessionId, onMissing } = target;
  if (conversationKind !== "agent" && conversationKind !== "chat") throw fail();
  if (onMissing !== "error" && onMissing !== "new") throw fail();
  if (workspaceId !== null && !isIdentifier(workspaceId)) throw fail();
  if (mode === "new") {
    if (sessionId !== null || onMissing !== "error") throw fail();
  } else if (mode === "continue") {
    if (!isIdentifier(sessionId) || !isIdentifier(workspaceId)) throw fail();
  } else throw fail();
  return target as unknown as ReceptionTarget;
}

/** A target that opens a new conversation of `kind` in the workspace (or the device's default). */
export function newConversationTarget(workspaceId: string | null, kind: "agent" | "chat" = "agent"): ReceptionTarget {
  return { conversationKind: kind, mode: "new", workspaceId, sessionId: null, onMissing: "error" };
}

function validatePayload(payload: unknown, id: string, text: string): void {
  check(isPlainRecord(payload) && hasExactly(payload, ["kind", "body"]));
  const { kind, body } = payload as { kind: unknown; body: unknown };
  check(kind === "send" || kind === "reply" || kind === "reception");
  check(isPlainRecord(body));
  const fields = body as Record<string, unknown>;
  check(Object.keys(fields).every((key) => BODY_KEYS[kind as PendingKind].includes(key)));
  check(fields.idempotencyKey === id && fields.text === text);
  if (kind !== "reception") return;
  check(fields.sourceSessionId === null && fields.sourceKind === "chat");
  check(fields.operation === undefined || fields.operation === "agent.message");
  if (fields.target !== undefined) {
    try {
      validateReceptionTarget(fields.target);
    } catch {
      throw invalid();
    }
  }
}

/** The plain record as it is stored; answers it, typed. */
export function validatePendingSend(record: unknown): PendingSend {
  check(isPlainRecord(record) && hasExactly(record, ["id", "conversation", "text", "createdAt", "files", "payload"], ["failed"]));
  const { id, conversation, text, createdAt, files, payload, failed } = record as Record<string, unknown>;
  check(isIdentifier(id));
  check(isConversationId(conversation) && (conversation as string).length <= 400);
  check(isSendableText(text));
  check(isInteger(createdAt, 0, MAX_CREATED_AT));
  check(Array.isArray(files) && files.length <= MAX_FILES);
  for (const file of files as unknown[]) {
    check(isPlainRecord(file) && hasExactly(file, ["name", "size"]));
    const { name, size } = file as Record<string, unknown>;
    check(typeof name === "string" && name.length >= 1 && name.length <= 512);
    check(isInteger(size, 0, FRIEND_ATTACHMENT_MAX_BYTES));
  }
  check(failed === undefined || failed === true);
  validatePayload(payload, id as string, text as string);
  let json: string;
  try {
    json = JSON.stringify(record);
  } catch {
    throw invalid();
  }
  check(new TextEncoder().encode(json).length <= PENDING_RECORD_MAX_BYTES);
  return record as unknown as PendingSend;
}

export function validatePendingKeyRecord(record: unknown): PendingKeyRecord {
  check(isPlainRecord(record) && hasExactly(record, ["version", "id", "key"]));
  const { version, id, key } = record as Record<string, unknown>;
  check(version === 1 && isIdentifier(id));
  check(typeof key === "string" && key.length === 43 && decodeBase64Url(key)?.length === 32);
  return record as unknown as PendingKeyRecord;
}

export function validatePendingEnvelope(envelope: unknown): PendingEnvelope {
  check(isPlainRecord(envelope) && hasExactly(envelope, ["version", "id", "scope", "keyId", "iv", "ciphertext"]));
  const { version, id, scope, keyId, iv, ciphertext } = envelope as Record<string, unknown>;
  check(version === 1 && isIdentifier(id) && isIdentifier(keyId));
  check(typeof scope === "string" && scope.length >= 1 && scope.length <= 2048);
  check(typeof iv === "string" && iv.length === 16 && decodeBase64Url(iv)?.length === 12);
  check(typeof ciphertext === "string" && ciphertext.length <= PENDING_CIPHERTEXT_MAX_CHARS && decodeBase64Url(ciphertext) !== null);
  return envelope as unknown as PendingEnvelope;
}
