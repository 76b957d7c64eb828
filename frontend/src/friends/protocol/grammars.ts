// Grammars of the identifiers that friends requests carry. Every check matches the whole text.
import { FriendProtocolError } from "./errors";

/** Largest account id: account ids are 64-bit signed numbers, kept as text because most are no safe integer. */
const MAX_ACCOUNT_ID = "9223372036854775807";

const ACCOUNT_ID = /^[1-9][0-9]{0,18}$/;
const IDENTIFIER = /^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$/;
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const DIGEST = /^[0-9a-f]{64}$/;
// 43 URL-safe base64 characters spell 258 bits; the last character must leave the two spare bits
// zero, so that the text is the unpadded form of exactly 32 bytes.
const INVITE_TOKEN = /^[A-Za-z0-9_-]{42}[AEIMQUYcgkosw048]$/;
const MOBILE_NUMBER = /^1[3-9][0-9]{9}$/;
const EVENT_CURSOR = /^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/;
const MAX_EVENT_CURSOR_LENGTH = 4096;

export const INVITE_LINK_PREFIX = "dadezad://invite/";

export const THINKING_LEVELS = ["off", "minimal", "low", "medium", "high", "xhigh", "max"] as const;
export type ThinkingLevel = (typeof THINKING_LEVELS)[number];

export function isAccountId(value: unknown): value is string {
  if (typeof value !== "string" || !ACCOUNT_ID.test(value)) return false;
  // Same length, no leading zeros: code-unit order is numeric order.
  return value.length < MAX_ACCOUNT_ID.length || value <= MAX_ACCOUNT_ID;
}

export function isIdentifier(value: unknown): value is string {
  return typeof value === "string" && IDENTIFIER.test(value);
}

export function isUuid(value: unknown): value is string {
  return typeof value === "string" && UUID.test(value);
}

export function isDigest(value: unknown): value is string {
  return typeof value === "string" && DIGEST.test(value);
}

export function isInviteToken(value: unknown): value is string {
  return typeof value === "string" && INVITE_TOKEN.test(value);
}

export function isInviteLink(value: unknown): value is string {
  return typeof value === "string" && value.startsWith(INVITE_LINK_PREFIX) && isInviteToken(value.slice(INVITE_LINK_PREFIX.length));
}

export function isMobileNumber(value: unknown): value is string {
  return typeof value === "string" && MOBILE_NUMBER.test(value);
}

/** "person:<account>" or "device:<account>:<account>:<identifier>". */
export function isConversationId(value: unknown): value is string {
  if (typeof value !== "string") return false;
  if (value.startsWith("person:")) return isAccountId(value.slice("person:".length));
  if (!value.startsWith("device:")) return false;
  const parts = value.slice("device:".length).split(":");
  return parts.length === 3 && isAccountId(parts[0]) && isAccountId(parts[1]) && isIdentifier(parts[2]);
}

export function isEventCursor(value: unknown): value is string {
  return typeof value === "string" && value.length <= MAX_EVENT_CURSOR_LENGTH && EVENT_CURSOR.test(value);
}

export function isThinkingLevel(value: unknown): value is ThinkingLevel {
  return typeof value === "string" && (THINKING_LEVELS as readonly string[]).includes(value);
}

/** A plain object: no array, no class instance; the prototype is the plain-object one or none. */
export function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** UTF-8 length of a text; a lone surrogate has no UTF-8 form and raises "invalid_unicode". */
export function utf8ByteLength(text: string): number {
  let bytes = 0;
  for (let at = 0; at < text.length; at += 1) {
    const unit = text.charCodeAt(at);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(at + 1);
      if (!(next >= 0xdc00 && next <= 0xdfff)) throw new FriendProtocolError("invalid_unicode");
      bytes += 4;
      at += 1;
    } else if (unit >= 0xdc00 && unit <= 0xdfff) throw new FriendProtocolError("invalid_unicode");
    else bytes += 3;
  }
  return bytes;
}
