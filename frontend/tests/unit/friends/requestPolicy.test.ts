import { describe, expect, it } from "vitest";
import { friendRequestPolicy, normalizeFriendErrorCode, type FriendBridgeRequest } from "../../../src/friends/bridge";
import { FriendBridgeError } from "../../../src/friends/protocol";

const LOWER_ID = "123e4567-e89b-12d3-a456-426614174000";
const UPPER_ID = LOWER_ID.toUpperCase();
const KIB = 1024;
const MIB = 1024 * KIB;

type Request = Partial<FriendBridgeRequest> & Pick<FriendBridgeRequest, "operation" | "path">;
const request = (r: Request): FriendBridgeRequest => ({ method: "POST", mode: "json", ...r });
const command = (operation: string, params = {}, extra: Partial<FriendBridgeRequest> = {}) =>
  request({ operation: "command", path: "/frends/command", body: { operation, params }, ...extra });

function refusal(r: FriendBridgeRequest): [string, number] | null {
  try {
    friendRequestPolicy(r);
    return null;
  } catch (error) {
    expect(error).toBeInstanceOf(FriendBridgeError);
    return [(error as FriendBridgeError).code, (error as FriendBridgeError).status];
  }
}

describe("friendRequestPolicy", () => {
  // [label, request, limit, time-out, retry guard, busy retry]
  const families: Array<[string, FriendBridgeRequest, number, number, boolean, boolean]> = [
    ["command read", command("list"), 2 * MIB, 20_000, true, true],
    ["command write", command("invite.create"), 2 * MIB, 20_000, true, false],
    ["chat me", request({ operation: "chat", path: "/frends/chat/me", method: "GET" }), 256 * KIB, 20_000, true, true],
    ["chat share status", request({ operation: "chat", path: `/frends/chat/share/status/${LOWER_ID}`, method: "GET" }), 256 * KIB, 20_000, true, true],
    ["chat device name", request({ operation: "chat", path: "/frends/chat/device/name", body: { name: "x" } }), 256 * KIB, 20_000, true, false],
    ["manual current GET", request({ operation: "manual", path: "/frends/manual/current", method: "GET" }), 256 * KIB, 20_000, true, true],
    ["manual current POST", request({ operation: "manual", path: "/frends/manual/current" }), 256 * KIB, 20_000, false, false],
    ["recovery begin", request({ operation: "recovery", path: "/frends/recovery/begin", body: {} }), 256 * KIB, 20_000, false, false],
    ["reception GET", request({ operation: "reception", path: "/frends/reception/models", method: "GET" }), MIB, 20_000, true, true],
    ["reception POST policy", request({ operation: "reception", path: "/frends/reception/policy", body: {} }), MIB, 20_000, true, false],
    ["reception catalog", request({ operation: "reception", path: "/frends/reception/execution-catalog", body: {} }), 1_064_960, 20_000, true, true],
    ["reception send with uploads", request({ operation: "reception", path: "/frends/reception/send", body: { uploads: [] } }), MIB, 180_000, true, false],
    ["reception send with files", request({ operation: "reception", path: "/frends/reception/send", body: { files: [] } }), MIB, 180_000, true, false],
    ["reception send text", request({ operation: "reception", path: "/frends/reception/send", body: { text: "hi" } }), MIB, 20_000, true, false],
    ["groups GET", request({ operation: "groups", path: `/frends/groups/${UPPER_ID}/messages?before=4`, method: "GET" }), MIB, 20_000, true, true],
    ["groups PATCH settings", request({ operation: "groups", path: `/frends/groups/${LOWER_ID}/settings`, method: "PATCH" }), MIB, 20_000, true, false],
    ["groups PATCH member settings", request({ operation: "groups", path: `/frends/groups/${LOWER_ID}/members/${UPPER_ID}/settings`, method: "PATCH" }), MIB, 20_000, true, false],
    ["file-json status", request({ operation: "file-json", path: "/frends/reception/files/status" }), 256 * KIB, 60_000, false, false],
    ["file-json save", request({ operation: "file-json", path: "/frends/reception/files/save" }), 256 * KIB, 180_000, false, false],
    ["file-json block", request({ operation: "file-json", path: "/frends/reception/uploads/up_1-a/block/123456" }), 256 * KIB, 60_000, false, false],
    ["file-stream", request({ operation: "file-stream", path: "/frends/reception/files/content", mode: "stream" }), 16 * MIB, 60_000, false, false],
  ];
  it.each(families)("%s", (_label, r, limit, timeoutMs, retryGuard, retryReadBusy) => {
    expect(friendRequestPolicy(r)).toMatchObject({ limit, timeoutMs, retryGuard, retryReadBusy });
  });

  const refused: Array<[string, FriendBridgeRequest, number]> = [
    ["command time-out other than its own", command("list", {}, { timeoutMs: 30_000 }), 400],
    ["command limit other than its own", command("list", {}, { limit: MIB }), 400],
    ["command with a bad envelope", command("list", { limit: 0 }), 400],
    ["command by GET", command("list", {}, { method: "GET" }), 400],
    ["command on another path", command("list", {}, { path: "/frends/command/" }), 400],
    ["chat share status in upper case", request({ operation: "chat", path: `/frends/chat/share/status/${UPPER_ID}`, method: "GET" }), 400],
    ["unknown chat path", request({ operation: "chat", path: "/frends/chat/../command" }), 400],
    ["groups PATCH on members", request({ operation: "groups", path: `/frends/groups/${LOWER_ID}/members`, method: "PATCH" }), 400],
    ["groups id too short", request({ operation: "groups", path: "/frends/groups/abc/leave" }), 400],
    ["recovery begin with a key", request({ operation: "recovery", path: "/frends/recovery/begin", body: { x: 1 } }), 400],
    ["recovery code with an extra key", request({ operation: "recovery", path: "/frends/recovery/code", body: { ceremonyId: "c1", x: 1 } }), 400],
    ["recovery sms code too short", request({ operation: "recovery", path: "/frends/recovery/finish", body: { ceremonyId: "c1", method: "sms", code: "123" } }), 400],
    ["recovery password too long", request({ operation: "recovery", path: "/frends/recovery/finish", body: { ceremonyId: "c1", method: "password", phone: "13800138000", password: "p".repeat(129) } }), 400],
    ["recovery unknown method", request({ operation: "recovery", path: "/frends/recovery/finish", body: { ceremonyId: "c1", method: "email" } }), 400],
    ["reception in stream mode", request({ operation: "reception", path: "/frends/reception/view", mode: "stream" }), 400],
    ["file-json unknown path", request({ operation: "file-json", path: "/frends/reception/files/delete" }), 409],
    ["file-json block number too long", request({ operation: "file-json", path: "/frends/reception/uploads/u/block/1234567" }), 409],
    ["file-json time-out other than its own", request({ operation: "file-json", path: "/frends/reception/files/save", timeoutMs: 60_000 }), 409],
    ["file-stream in json mode", request({ operation: "file-stream", path: "/frends/reception/files/content" }), 409],
    ["unknown family", request({ operation: "other" as never, path: "/frends/command" }), 400],
  ];
  it.each(refused)("refuses %s", (_label, r, status) => {
    expect(refusal(r)).toEqual(["invalid_request", status]);
  });

  it("accepts a caller's own values, rebuilds bodies and switches the busy retry off on request", () => {
    expect(friendRequestPolicy(command("list", { limit: 5, cursor: undefined }, { timeoutMs: 20_000, limit: 2 * MIB })).body).toEqual({
      operation: "list",
      params: { limit: 5 },
    });
    expect(friendRequestPolicy(command("list", {}, { retryReadBusy: false })).retryReadBusy).toBe(false);
    const finish = { ceremonyId: "c1", method: "password", phone: "13800138000", password: "secret" };
    expect(friendRequestPolicy(request({ operation: "recovery", path: "/frends/recovery/finish", body: finish })).body).toEqual(finish);
    expect(friendRequestPolicy(request({ operation: "recovery", path: "/frends/recovery/begin" })).body).toEqual({});
    const pendingKey = friendRequestPolicy(request({ operation: "reception", path: "/frends/reception/pending-key", method: "GET" }));
    expect(pendingKey.pendingKey).toBe(true);
    const bytes = friendRequestPolicy(request({ operation: "file-json", path: "/frends/reception/uploads/u/block/0", body: new Uint8Array(4) }));
    expect(bytes.binary).toBe(true);
  });
});

describe("normalizeFriendErrorCode", () => {
  it.each([
    ["friend_key_store_busy", "friend_key_store_busy"],
    [{ code: "not_found" }, "not_found"],
    ["Friend_busy", "friend_request_failed"],
    ["a".repeat(81), "a".repeat(81)],
    ["a".repeat(82), "friend_request_failed"],
    ["9lives", "friend_request_failed"],
    ["has-dash", "friend_request_failed"],
    [undefined, "friend_request_failed"],
    [{ code: 7 }, "friend_request_failed"],
  ])("%j → %s", (input, expected) => {
    expect(normalizeFriendErrorCode(input)).toBe(expected);
  });
});
