import { describe, expect, it } from "vitest";
import {
  FriendBridgeError,
  FriendProtocolError,
  friendCommandParams,
  requireExactFields,
  requireIntegerInRange,
  utf8ByteLength,
  validateFriendCommand,
} from "../../../src/friends/protocol";

const UUID = "123e4567-E89B-12d3-a456-426614174000";
const TOKEN = `${"Ab_-9".repeat(8)}xyw`; // 43 characters, last one leaves the spare bits zero
const CURSOR = "eyJhIjoxfQ.c2Vx.MTI";
const MAX_ACCOUNT = "9223372036854775807";
const EMOJI = "😀";

type Params = Record<string, unknown>;
// [operation, params, the params expected back (default: the same)]
const accepted: Array<[string, Params, Params?]> = [
  ["human.begin", { purpose: "friend.phone", target: " 13800138000 " }, { purpose: "friend.phone", target: "13800138000" }],
  ["human.verify", { purpose: "friend.share.code", target: UUID, id: UUID, x: 272 }],
  ["invite.phone", { phone: "19912345678", humanProof: UUID }],
  ["list", { cursor: MAX_ACCOUNT, limit: 100 }],
  ["search", { zuviId: " zuvi_7 ", limit: 1 }, { zuviId: "zuvi_7", limit: 1 }],
  ["search", { phone: "138", cursor: "5" }],
  ["show", { peer: MAX_ACCOUNT }],
  ["add", { invite: ` dadezad://invite/${TOKEN} ` }, { invite: TOKEN }],
  ["add", { invite: TOKEN }],
  ["remove", { peer: "1" }],
  ["remark", { peer: "7", name: EMOJI.repeat(50) }],
  ["remark", { peer: "7", name: "   " }, { peer: "7", name: "" }],
  ["block", { peer: "8" }],
  ["unblock", { peer: "8" }],
  ["blocked.list", {}],
  ["requests.list", { direction: "incoming", cursor: UUID, limit: 20 }],
  ["requests.accept", { id: UUID }],
  ["requests.decline", { id: UUID }],
  ["requests.withdraw", { id: UUID }],
  ["invite.create", {}],
  ["invite.list", { cursor: UUID }],
  ["invite.revoke", { id: UUID }],
  ["notifications.list", { cursor: CURSOR, limit: 50, unread: "true" }],
  ["notifications.unread-count", {}],
  ["notifications.read", { id: UUID }],
  ["notifications.read-all", { through: CURSOR }],
  ["devices.list", {}],
  ["devices.list", { peer: "12" }],
  ["devices.register", {}],
  ["devices.revoke", { device: "dev-1" }],
  ["send", { to: "@a.b", text: "x".repeat(15_000), idempotencyKey: "k_1", sourceSessionId: "ses-1" }],
  ["send", { to: "123/dev-1", text: "  hi  " }],
  ["send", { to: "@alice", text: "中".repeat(5_000) }],
  ["reply", { request: "req-1", text: "ok" }],
  ["status", { request: "req-1" }],
  ["inbox.list", { limit: 10 }],
  ["outbox.list", {}],
  ["sync", {}],
  ["doctor", {}],
  ["permissions.show", {}],
  ["conversations.list", { before: 1, limit: 30 }],
  ["messages.list", { conversation: "person:42", after: 5 }],
  ["messages.list", { conversation: `device:1:${MAX_ACCOUNT}:dev_1`, around: 9, limit: 5 }],
  ["messages.read", { conversation: "person:42", throughSeq: 0 }],
  ["messages.read-all", { throughSeq: 3, through: CURSOR }],
  ["events.sync", { cursor: CURSOR }],
  ["events.sync", { cursor: undefined }, {}],
];

const refused: Array<[string, string, Params]> = [
  ["human.begin", "phone purpose with a UUID target", { purpose: "friend.phone", target: UUID }],
  ["human.begin", "unknown purpose", { purpose: "friend.other", target: UUID }],
  ["human.verify", "x above 272", { purpose: "friend.share.finish", target: UUID, id: UUID, x: 273 }],
  ["human.verify", "x missing", { purpose: "friend.share.finish", target: UUID, id: UUID }],
  ["invite.phone", "phone that is no mobile number", { phone: "12345678901", humanProof: UUID }],
  ["invite.phone", "proof missing", { phone: "13800138000" }],
  ["list", "cursor that is no account id", { cursor: UUID }],
  ["list", "limit 0", { limit: 0 }],
  ["list", "limit 101", { limit: 101 }],
  ["list", "limit as text", { limit: "5" }],
  ["search", "both zuviId and phone", { zuviId: "z", phone: "1" }],
  ["search", "neither zuviId nor phone", { limit: 5 }],
  ["search", "blank zuviId", { zuviId: "  " }],
  ["search", "zuviId of 129 characters", { zuviId: "z".repeat(129) }],
  ["search", "zuviId with a control character", { zuviId: "a\u007fb" }],
  ["show", "account id above 2^63 - 1", { peer: "9223372036854775808" }],
  ["show", "account id with a leading zero", { peer: "012" }],
  ["show", "account id as a number", { peer: 12 }],
  ["show", "peer missing", {}],
  ["add", "token ending in B", { invite: `${TOKEN.slice(0, 42)}B` }],
  ["add", "text around the link", { invite: `see dadezad://invite/${TOKEN}` }],
  ["remove", "unknown parameter", { peer: "1", reason: "x" }],
  ["remark", "51 emoji", { peer: "7", name: EMOJI.repeat(51) }],
  ["remark", "control character in the name", { peer: "7", name: "a\u0001b" }],
  ["blocked.list", "cursor that is a UUID", { cursor: UUID }],
  ["requests.list", "unknown direction", { direction: "both" }],
  ["requests.list", "cursor that is an account id", { cursor: "5" }],
  ["requests.accept", "id that is no UUID", { id: "abc" }],
  ["invite.create", "any parameter", { limit: 1 }],
  ["notifications.list", "unread other than true", { unread: "yes" }],
  ["notifications.list", "unread as a boolean", { unread: true }],
  ["notifications.list", "cursor with two runs", { cursor: "a.b" }],
  ["notifications.list", "cursor longer than 4096", { cursor: `${"a".repeat(4094)}.b.c` }],
  ["notifications.read-all", "through missing", {}],
  ["devices.revoke", "device that is no identifier", { device: "-dev" }],
  ["send", "text of 15,001 bytes", { to: "1", text: `${"x".repeat(14_999)}é` }],
  ["send", "lone surrogate in the text", { to: "1", text: "ok\ud800" }],
  ["send", "blank text", { to: "1", text: " \n " }],
  ["send", "to of three dotted parts", { to: "@a.b.c", text: "t" }],
  ["send", "to of the at sign alone", { to: "@", text: "t" }],
  ["send", "to with an empty part", { to: "@a.", text: "t" }],
  ["send", "to with a leading zero", { to: "0123", text: "t" }],
  ["send", "to with inner white space", { to: "@a b", text: "t" }],
  ["send", "to missing", { text: "t" }],
  ["reply", "request that is no identifier", { request: "a b", text: "t" }],
  ["conversations.list", "before 0", { before: 0 }],
  ["conversations.list", "before beyond safe integers", { before: 2 ** 53 }],
  ["messages.list", "before and around", { conversation: "person:1", before: 5, around: 6 }],
  ["messages.list", "conversation missing", { after: 1 }],
  ["messages.list", "malformed device conversation", { conversation: "device:1:2" }],
  ["messages.read", "throughSeq -1", { conversation: "person:1", throughSeq: -1 }],
  ["messages.read", "throughSeq negative zero", { conversation: "person:1", throughSeq: -0 }],
  ["messages.read", "throughSeq 1.5", { conversation: "person:1", throughSeq: 1.5 }],
  ["messages.read-all", "through missing", { throughSeq: 1 }],
  ["events.sync", "null cursor", { cursor: null }],
];

function refusal(envelope: unknown): unknown {
  try {
    validateFriendCommand(envelope);
  } catch (error) {
    return error;
  }
  return "accepted";
}

describe("validateFriendCommand", () => {
  it("has a valid example for each of the 39 operations", () => {
    expect(Object.keys(friendCommandParams)).toHaveLength(39);
    expect(new Set(accepted.map(([operation]) => operation))).toEqual(new Set(Object.keys(friendCommandParams)));
  });

  it.each(accepted)("accepts %s %j", (operation, params, expected) => {
    expect(validateFriendCommand({ operation, params })).toEqual({ operation, params: expected ?? params });
  });

  it.each(refused)("refuses %s: %s", (operation, _why, params) => {
    const error = refusal({ operation, params });
    expect(error).toBeInstanceOf(FriendBridgeError);
    expect(error).toMatchObject({ code: "invalid_request", status: 400, message: "invalid_request", name: "FriendBridgeError" });
  });

  it.each([
    ["not an object", "list"],
    ["an array", [{ operation: "list", params: {} }]],
    ["params missing", { operation: "list" }],
    ["params as an array", { operation: "list", params: [] }],
    ["an extra key", { operation: "list", params: {}, id: 1 }],
    ["an unknown operation", { operation: "toString", params: {} }],
    ["a class instance as params", { operation: "list", params: new Map() }],
  ])("refuses an envelope that is %s", (_why, envelope) => {
    expect(refusal(envelope)).toMatchObject({ code: "invalid_request", status: 400 });
  });

  it("rebuilds params from accepted values only and leaves the caller's object alone", () => {
    const params = { peer: " 42 " };
    const result = validateFriendCommand({ operation: "show", params });
    expect(result.params).not.toBe(params);
    expect(params.peer).toBe(" 42 ");
    expect(result).toEqual({ operation: "show", params: { peer: "42" } });
  });
});

describe("record checks", () => {
  it("count UTF-8 bytes by code point and refuse lone surrogates", () => {
    expect(utf8ByteLength("a\u00e9\u4e2d😀")).toBe(1 + 2 + 3 + 4);
    for (const broken of ["\ud800", "a\udc00b", "😀".slice(0, 1) + "x"]) {
      expect(() => utf8ByteLength(broken)).toThrow(expect.objectContaining({ name: "FriendProtocolError", code: "invalid_unicode" }));
    }
  });

  it("want exactly the listed fields on a plain object", () => {
    const code = (record: unknown) => {
      try {
        requireExactFields(record, ["a", "b"]);
        return "ok";
      } catch (error) {
        return (error as FriendProtocolError).code;
      }
    };
    expect(code({ a: 1, b: undefined })).toBe("ok");
    expect(code(Object.assign(Object.create(null), { a: 1, b: 2 }))).toBe("ok");
    expect(code({ a: 1 })).toBe("unknown_or_missing_field");
    expect(code({ a: 1, b: 2, c: 3 })).toBe("unknown_or_missing_field");
    expect(code(["a", "b"])).toBe("invalid_envelope");
    expect(code(new (class { a = 1; b = 2; })())).toBe("invalid_envelope");
  });

  it("take integers only within their bounds", () => {
    expect(requireIntegerInRange(0, 0, 5)).toBe(0);
    for (const bad of [-0, 6, -1, 1.5, Number.NaN, "3", 2 ** 53]) {
      expect(() => requireIntegerInRange(bad, 0, 5)).toThrow(FriendProtocolError);
    }
  });
});
