// The command validator: every envelope for the friends command endpoint passes here before it
// leaves. It answers only "invalid_request" (400), so a caller cannot probe which rule failed.
import {
  ACCOUNT_CURSOR_OPERATIONS,
  ALWAYS_REQUIRED_PARAMS,
  EVENT_CURSOR_OPERATIONS,
  friendCommandParams,
  isFriendOperation,
  type FriendCommandParam,
  type FriendOperation,
} from "./commandTable";
import { FriendBridgeError, FriendProtocolError } from "./errors";
import {
  INVITE_LINK_PREFIX,
  isAccountId,
  isConversationId,
  isEventCursor,
  isIdentifier,
  isInviteLink,
  isInviteToken,
  isMobileNumber,
  isPlainRecord,
  isUuid,
  utf8ByteLength,
} from "./grammars";
import { requireIntegerInRange } from "./records";

export type FriendParamValue = string | number;

export interface FriendCommandEnvelope {
  operation: FriendOperation;
  params: Partial<Record<FriendCommandParam, FriendParamValue>>;
}

const MAX_TEXT_BYTES = 15_000;
const MAX_NAME_CODE_POINTS = 50;
const MAX_TO_LENGTH = 256;
const MAX_PLAIN_PARAM_LENGTH = 128;
const MAX_HUMAN_CHECK_X = 272;
const PURPOSES = new Set(["friend.phone", "friend.share.code", "friend.share.finish"]);
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f]/;
const AT_ADDRESS = /^@[^.]+(\.[^.]+)?$/;

function refuse(): never {
  throw new FriendProtocolError();
}

function requireText(value: unknown): string {
  return typeof value === "string" ? value : refuse();
}

function isBlank(text: string): boolean {
  return text.trim() === "";
}

/** Not blank, at most 128 UTF-16 units, no C0 control or DEL. */
function plainParam(text: string): string {
  if (isBlank(text) || text.length > MAX_PLAIN_PARAM_LENGTH || CONTROL_CHARACTER.test(text)) refuse();
  return text;
}

function isRecipient(text: string): boolean {
  if (text.length > MAX_TO_LENGTH || /[\s\u0000-\u001f]/.test(text)) return false;
  if (text.startsWith("@")) return AT_ADDRESS.test(text);
  const slash = text.indexOf("/");
  if (slash < 0) return isAccountId(text);
  return isAccountId(text.slice(0, slash)) && isIdentifier(text.slice(slash + 1));
}

function cursorRule(operation: FriendOperation): (text: string) => boolean {
  if (EVENT_CURSOR_OPERATIONS.has(operation)) return isEventCursor;
  if (ACCOUNT_CURSOR_OPERATIONS.has(operation)) return isAccountId;
  return isUuid;
}

function accept(ok: boolean, text: string): string {
  return ok ? text : refuse();
}

/** The value to keep for one parameter, or a refusal. */
function checkParam(operation: FriendOperation, param: FriendCommandParam, value: unknown): FriendParamValue {
  switch (param) {
    case "x":
      return requireIntegerInRange(value, 0, MAX_HUMAN_CHECK_X);
    case "limit":
      return requireIntegerInRange(value, 1, 100);
    case "before":
    case "after":
    case "around":
      return requireIntegerInRange(value, 1, Number.MAX_SAFE_INTEGER);
    case "throughSeq":
      return requireIntegerInRange(value, 0, Number.MAX_SAFE_INTEGER);
    case "text": {
      // Kept exactly as typed; a lone surrogate raises from the byte count.
      const text = requireText(value);
      if (isBlank(text) || utf8ByteLength(text) > MAX_TEXT_BYTES) refuse();
      return text;
    }
  }
  const text = requireText(value).trim();
  switch (param) {
    case "purpose":
      return accept(PURPOSES.has(text), text);
    case "humanProof":
    case "id":
      return accept(isUuid(text), text);
    case "peer":
      return accept(isAccountId(text), text);
    case "to":
      return accept(isRecipient(text), text);
    case "conversation":
      return accept(isConversationId(text), text);
    case "request":
    case "idempotencyKey":
    case "sourceSessionId":
    case "device":
      return accept(isIdentifier(text), text);
    case "cursor":
      return accept(cursorRule(operation)(text), text);
    case "through":
      return accept(isEventCursor(text), text);
    case "unread":
      return accept(text === "true", text);
    case "direction":
      return accept(text === "incoming" || text === "outgoing", text);
    case "invite":
      if (isInviteLink(text)) return text.slice(INVITE_LINK_PREFIX.length);
      return accept(isInviteToken(text), text);
    case "name":
      // Code points, not UTF-16 units: an emoji counts once. A name of blanks clears the remark.
      return accept([...text].length <= MAX_NAME_CODE_POINTS && !CONTROL_CHARACTER.test(text), text);
    case "phone":
      plainParam(text);
      return accept(operation !== "invite.phone" || isMobileNumber(text), text);
    default:
      return plainParam(text);
  }
}

function isRequired(operation: FriendOperation, param: FriendCommandParam): boolean {
  if (operation === "devices.list") return false;
  if (ALWAYS_REQUIRED_PARAMS.has(param)) return true;
  switch (operation) {
    case "human.begin":
    case "human.verify":
    case "invite.phone":
      return true;
    default:
      return false;
  }
}

function checkCrossRules(operation: FriendOperation, params: FriendCommandEnvelope["params"]): void {
  switch (operation) {
    case "human.begin":
    case "human.verify": {
      const target = params.target as string;
      if (!(params.purpose === "friend.phone" ? isMobileNumber(target) : isUuid(target))) refuse();
      return;
    }
    case "search":
      if ((params.zuviId === undefined) === (params.phone === undefined)) refuse();
      return;
    case "messages.list": {
      const positions = [params.before, params.after, params.around].filter((value) => value !== undefined);
      if (positions.length > 1) refuse();
      return;
    }
    default:
      return;
  }
}

function validate(envelope: unknown): FriendCommandEnvelope {
  if (!isPlainRecord(envelope)) refuse();
  const keys = Object.keys(envelope);
  if (keys.some((key) => key !== "operation" && key !== "params")) refuse();
  const { operation, params } = envelope;
  if (!isFriendOperation(operation) || !isPlainRecord(params)) refuse();
  const accepted: readonly FriendCommandParam[] = friendCommandParams[operation];
  for (const key of Object.keys(params)) {
    if (!(accepted as readonly string[]).includes(key)) refuse();
  }
  const kept: FriendCommandEnvelope["params"] = {};
  for (const param of accepted) {
    // A key holding undefined counts as absent, as it would in the JSON sent.
    const value = params[param];
    if (value === undefined) {
      if (isRequired(operation, param)) refuse();
      continue;
    }
    kept[param] = checkParam(operation, param, value);
  }
  checkCrossRules(operation, kept);
  return { operation, params: kept };
}

/** The envelope rebuilt from the accepted values, or FriendBridgeError "invalid_request" (400). */
export function validateFriendCommand(envelope: unknown): FriendCommandEnvelope {
  try {
    return validate(envelope);
  } catch {
    // Every breach, a lone surrogate or a throwing getter included, ends the same way.
    throw new FriendBridgeError("invalid_request", 400);
  }
}
