// The friends workspace's pure rules: merging pages, the conversation list's overlays and order,
// titles, delivery labels, who may write, and the redacted diagnostics report.
import { describe, expect, it } from "vitest";
import type { PendingRow } from "../../../src/friends/pending";
import { friendText, type FriendTextKey } from "../../../src/friends/texts";
import { diagnosticsReport } from "../../../src/friends/workspace/diagnostics";
import { parsePreferences } from "../../../src/friends/workspace/preferences";
import { canSend, conversationRows, messageDelivery, preview, sendBlocker, titleFor, type WorkspaceView } from "../../../src/friends/workspace/presentation";
import { keepIdentity, mergeConversationPage, mergeFriendPage, type FriendConversation } from "../../../src/friends/workspace/records";

const t = (key: FriendTextKey) => friendText("zh-CN", key);
const ME = "10001";
const NOW = Date.parse("2026-12-17T08:00:00Z");
const iso = (minutesAgo: number) => new Date(NOW - minutesAgo * 60_000).toISOString();

const view = (over: Partial<WorkspaceView> = {}): WorkspaceView & { ready: boolean } => ({
  accountId: ME,
  friends: [
    { userId: "20001", nickname: "阿明", remark: "" },
    { userId: "20002", nickname: "Bo", remark: "老板" },
  ],
  requests: [],
  names: { "30003": "路人" },
  ownDevices: [
    { deviceId: "pc", name: "书房电脑", local: true, shares: [{ peer: "20001", localConfirmed: true, revoked: false, validUntil: NOW + 86_400_000 }] },
    { deviceId: "old", name: "旧电脑", revoked: true },
  ],
  devices: { "20001": [{ deviceId: "mac", name: "Mac", validUntil: NOW + 60_000 }, { deviceId: "gone", name: "Gone", validUntil: NOW - 1 }] },
  meView: false,
  ready: true,
  ...over,
});

describe("merging pages", () => {
  it("keeps earlier friends only below the page's cursor, compared as big integers", () => {
    const page = Array.from({ length: 100 }, (_, i) => ({ userId: String(9007199254740000n + BigInt(i)) }));
    const loaded = [{ userId: "9007199254740992" }, { userId: "9007199254740995" }];
    const merged = mergeFriendPage(loaded, page, "9007199254740993");
    expect(merged).toHaveLength(101);
    expect(merged.map((f) => f.userId)).toContain("9007199254740992");
    expect(merged.map((f) => f.userId)).not.toContain("9007199254740995");
    expect(mergeFriendPage(loaded, page, null)).toHaveLength(100);
  });

  it("keeps an unchanged conversation's identity and older ones below nextBefore", () => {
    const same: FriendConversation = { seq: 9, conversation: "person:20001", text: "hi", unread: 0, attachments: [{ id: "a", name: "x", size: 1 }] };
    const old: FriendConversation = { seq: 3, conversation: "person:20002", text: "old", unread: 0 };
    const far: FriendConversation = { seq: 40, conversation: "person:30003", text: "far", unread: 0 };
    const merged = mergeConversationPage([same, old, far], [{ ...same, attachments: [{ id: "a", name: "x", size: 1 }] }], 5);
    expect(merged[0]).toBe(same);
    expect(merged.map((c) => c.conversation)).toEqual(["person:20001", "person:20002"]);
    expect(keepIdentity(same, { ...same, unread: 1 })).not.toBe(same);
  });
});

describe("the conversation list", () => {
  it("puts a pending incoming request first, then pinned, then newest; overlays a newer pending send", () => {
    const conversations: FriendConversation[] = [
      { seq: 5, conversation: "person:20001", text: "最新", createdAt: iso(1), unread: 0 },
      { seq: 2, conversation: "person:20002", text: "置顶", createdAt: iso(50), unread: 0 },
      { seq: 7, conversation: "device:20001:20001:mac", text: "设备", createdAt: iso(5), unread: 2 },
      { seq: 1, conversation: "person:30003", text: "旧", createdAt: iso(600), unread: 0 },
    ];
    const requests = [{ id: "r1", requesterId: "30003", recipientId: ME, status: "pending", createdAt: iso(700) }];
    const pending: PendingRow[] = [{ id: "p", conversation: "device:20001:20001:mac", text: "在路上", createdAt: NOW, files: [], phase: "saving" }];
    const rows = conversationRows({
      view: view({ requests }), conversations, pendingRows: pending, pinned: { "person:20002": true }, viewAs: "me", search: "", t, notification: () => "申请添加你为好友",
    });
    expect(rows.map((r) => [r.conversation.conversation, r.conversation.unread])).toEqual([
      ["person:30003", 1], ["person:20002", 0], ["device:20001:20001:mac", 2], ["person:20001", 0],
    ]);
    expect(rows[2]!.preview).toBe("正在保存… 在路上");
    expect(rows[0]!.preview).toBe("申请添加你为好友");
    const devicesOnly = conversationRows({ view: view(), conversations, pendingRows: [], pinned: {}, viewAs: "device", search: "", t, notification: () => "" });
    expect(devicesOnly.map((r) => r.conversation.conversation)).toEqual(["device:20001:20001:mac"]);
    const searched = conversationRows({ view: view(), conversations, pendingRows: [], pinned: {}, viewAs: "me", search: "老板", t, notification: () => "" });
    expect(searched.map((r) => r.title)).toEqual(["老板"]);
  });

  it.each([
    ["person:20002", false, "老板"],
    ["person:20001", false, "阿明"],
    ["person:30003", false, "路人"],
    ["person:40004", false, "好友"],
    ["device:20001:20001:mac", false, "阿明 · Mac"],
    ["device:20001:20001:nobody", false, "阿明 · 设备"],
    [`device:${ME}:${ME}:pc`, false, "我"],
    [`device:${ME}:${ME}:pc`, true, "书房电脑"],
    [`device:20001:${ME}:pc`, false, "阿明 → 书房电脑"],
  ])("titles %s (me view %s) as %s", (conversation, meView, title) => {
    expect(titleFor(view({ meView }), conversation, t)).toBe(title);
  });

  it.each([
    [{ deliveryStatus: { status: "deleted" } }, "sessionDeleted", "failed"],
    [{ deliveryStatus: { status: "paused" } }, "sessionUserStopped", "queued"],
    [{ deliveryStatus: { status: "error" }, peerRead: true }, "rejected", "failed"],
    [{ peerRead: true, state: "delivered" }, "readByPeer", "read"],
    [{ state: "delivered" }, "delivered", "delivered"],
    [{ state: "partial" }, "partial", "delivered"],
    [{ state: "queued" }, "queued", "queued"],
    [{ state: "rejected" }, "rejected", "failed"],
    [{ state: "revoked" }, "rejected", "failed"],
    [{ state: "expired" }, "expired", "failed"],
    [{ state: "pending" }, "pending", "pending"],
  ])("labels delivery %j as %s", (fields, key, tone) => {
    expect(messageDelivery({ seq: 1, conversation: "person:20001", ...fields })).toEqual({ key, tone });
  });
});

describe("who may write", () => {
  const recentDeviceText = [{ seq: 1, conversation: `device:20001:${ME}:pc`, direction: "in" as const, kind: "device.text", createdAt: iso(60) }];
  const staleDeviceText = [{ ...recentDeviceText[0]!, createdAt: iso(25 * 60) }];
  it.each([
    ["a friend's person thread", "person:20001", {}, [], true],
    ["a stranger's person thread", "person:40004", {}, [], false],
    ["before identity is ready", "person:20001", { ready: false }, [], false],
    ["an own device", `device:${ME}:${ME}:pc`, {}, [], true],
    ["a revoked own device", `device:${ME}:${ME}:old`, {}, [], false],
    ["a friend's shared device", "device:20001:20001:mac", {}, [], true],
    ["a friend's expired share", "device:20001:20001:gone", {}, [], false],
    ["a visited own device with a recent incoming text", `device:20001:${ME}:pc`, {}, recentDeviceText, true],
    ["a visited own device without one within 24 h", `device:20001:${ME}:pc`, {}, staleDeviceText, false],
  ])("%s", (_name, conversation, over, messages, allowed) => {
    expect(canSend({ ...view(), ...over }, conversation, messages, NOW)).toBe(allowed);
  });
});

describe("why the composer cannot send", () => {
  it.each([
    ["a friend's thread can send", "person:20001", () => false, [], null],
    ["a pending incoming request", "person:30003", () => true, [], "confirmPendingHint"],
    ["a former friend", "person:30003", () => false, [], "noLongerFriend"],
    ["a visited own device without a recent incoming text", `device:20001:${ME}:pc`, () => false, [{ seq: 1, conversation: `device:20001:${ME}:pc`, direction: "in" as const, kind: "device.text", createdAt: iso(25 * 60) }], "missingReply"],
    ["an expired share of a friend's device says nothing", "device:20001:20001:gone", () => false, [], null],
  ])("%s", (_name, conversation, pending, messages, expected) => {
    expect(sendBlocker(view(), conversation, messages, pending, NOW)).toBe(expected);
  });
});

describe("stored preferences and diagnostics", () => {
  it("keeps only true flags with short keys and a known panel mode", () => {
    const prefs = parsePreferences({ pinnedConversations: { a: true, b: false, [`${"x".repeat(241)}`]: true }, rightPanelMode: "wide" });
    expect(prefs).toEqual({ pinnedConversations: { a: true }, pinnedSessions: {}, hiddenSessions: {}, rightPanelMode: "collapsed" });
  });

  it("leaves out values outside the safe set, cuts commits to 12 and drops an error without an integer status", () => {
    const doctor = {
      realm: "beta realm", authorityMode: "server", readyForSetup: true, checks: { key_ok: true, "bad key": true, note: "x" },
      deviceReady: false, deviceReason: "no_cert", lastError: { code: "friend_offline", status: "503", stage: "prepare" },
      commits: { client: "0123456789abc", server: "xyz", account: "abcdef1" },
    };
    const text = diagnosticsReport({ ready: false, ownDeviceCount: 2, errorKey: "offline", errorCode: "friend_offline" }, doctor, null, new Date(NOW));
    expect(JSON.parse(text)).toEqual({
      schema: "zuvi.friends.diagnostics/v1", at: "2026-12-17T08:00:00.000Z",
      ui: { ready: false, ownDeviceCount: 2, errorKey: "offline", errorCode: "friend_offline" },
      doctor: { realm: null, authorityMode: "server", readyForSetup: true, checks: { key_ok: true }, deviceReady: false, deviceReason: "no_cert", lastError: null, commits: { client: "0123456789ab", server: null, account: "abcdef1" } },
      doctorErrorCode: null,
    });
    expect(text).toContain('\n  "schema"');
  });

  it("previews a message to a device by its text; only a device-share request reads as one", () => {
    const notification = () => "";
    const base = { seq: 1, conversation: "device:10001:10001:pc", direction: "out" as const };
    expect(preview({ ...base, kind: "device.request", text: "整理会议纪要" }, t, notification)).toBe("整理会议纪要");
    const share = JSON.stringify({ zuviFriendShareRequest: 1, id: "req-1", permissions: ["device"], scope: { mode: "any" }, workspaceCreate: false, reason: "" });
    expect(preview({ ...base, conversation: "person:20001", kind: "person.text", text: share }, t, notification)).toBe(`[${t("requestDevice")}]`);
  });
});
