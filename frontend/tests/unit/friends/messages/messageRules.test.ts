import { describe, expect, it } from "vitest";
import { deviceErrorTextKey } from "../../../../src/friends/messages/deviceErrors";
import { createSendKeys, inviteState, messagesRoute, recoveryCodeValid } from "../../../../src/friends/messages/messageRules";
import { safeLinkHost } from "../../../../src/friends/messages/safeLink";
import { FriendBridgeError } from "../../../../src/friends/protocol/errors";

describe("safe links", () => {
  it.each([
    ["https://example.com:443/a", "example.com"],
    ["https://Docs.Example.org/a%20b?x=1#y", "docs.example.org"],
    ["https://printer.local/a", null],
    ["https://nas.home/", null],
    ["https://example.com:8443/a", null],
    ["https://example.com/a%zz", null],
    ["https://example.com/100%", null],
    ["http://example.com/", null],
    ["https://user:pw@example.com/", null],
    ["https://user@example.com/", null],
    ["https://localhost/", null],
    ["https://example.localhost/", null],
    ["https://10.0.0.1/", null],
    ["https://example.com/a b", null],
    ["https://example.com\\@evil.com/", null],
    ["https://exa_mple.com/", null],
    ["https://-example.com/", null],
    ["https://example.c0m/", null],
    [`https://example.com/${"a".repeat(4100)}`, null],
    ["https://example.com/\ud800", null],
  ])("%s → %s", (url, host) => expect(safeLinkHost(url)).toBe(host));
});

describe("messages page rules", () => {
  it.each([
    ["/messages/42", { kind: "forward", peerId: "42" }],
    ["/messages", { kind: "forward", peerId: null }],
    ["/messages/42?legacy=1", { kind: "legacy", peerId: "42" }],
    ["/messages?legacy=1&tab=notifications", { kind: "tabs", tab: "notifications" }],
    ["/messages?card=c1&card=c2&x=1", { kind: "card", cardId: "c1", rest: "/messages?x=1" }],
    ["/agent/messages/7?card=c1", { kind: "card", cardId: "c1", rest: "/messages/7" }],
  ])("route %s", (path, expected) => expect(messagesRoute(path)).toEqual(expected));

  it("reuses the idempotency key for a retried text and takes a new one when anything changes", () => {
    let n = 0;
    const keys = createSendKeys(() => `k${++n}`);
    const first = { to: "42/pc", text: "你好", replyTo: null };
    expect(keys.keyFor(first)).toBe("k1");
    expect(keys.keyFor({ ...first })).toBe("k1");
    expect(keys.keyFor({ ...first, text: "你好!" })).toBe("k2");
    expect(keys.keyFor({ ...first, text: "你好!", to: "42/nb" })).toBe("k3");
    keys.forget();
    expect(keys.keyFor({ ...first, text: "你好!", to: "42/nb" })).toBe("k4");
  });

  it.each([
    ["123456", 6, true],
    ["12345", 6, false],
    ["12345a", 6, false],
    [" 1234 ", 4, true],
  ])("recovery code %s with length %d is valid: %s", (code, length, valid) => expect(recoveryCodeValid(code, length)).toBe(valid));

  it.each([
    [{ claimedBy: "0", expiresAt: "2020-01-01T00:00:00Z" }, "expired"],
    [{ claimedBy: "77", expiresAt: "2020-01-01T00:00:00Z" }, "claimed"],
    [{ revoked: true, claimedBy: "77" }, "revoked"],
    [{ claimedBy: "0", expiresAt: "2999-01-01T00:00:00Z" }, "activeInvite"],
  ] as const)("invitation %o is %s", (invite, state) => expect(inviteState(invite)).toBe(state));

  it.each([
    [new FriendBridgeError("friend_vault_corrupt", 409), "deviceRecoveryRequired"],
    [new FriendBridgeError("code_mismatch", 400), "deviceRecoveryCodeMismatch"],
    [new FriendBridgeError("not_logged_in", 401), "login"],
    [new FriendBridgeError("whatever", 404), "devicesUnavailable"],
    [new FriendBridgeError("toString", 400), "error"],
    [new Error("code_mismatch"), "error"],
  ])("device error %o shows %s", (error, key) => expect(deviceErrorTextKey(error)).toBe(key));
});
