// The groups screen's pure rules: mentions and the picker, the attachments text's bounds, read
// receipts, previews, the default group name, the model split and the settings' choices.
import { describe, expect, it } from "vitest";
import { buildAttachmentsText, buildTransportText, isTransportText, parseAttachmentsText } from "../../../src/friends/groups/attachmentTexts";
import { defaultGroupName, effectiveSettings, fileLabel, groupMessageText, readReceipts, splitModel } from "../../../src/friends/groups/groupDisplay";
import type { GroupMember, GroupMessage } from "../../../src/friends/groups/groupRecords";
import { modelChoices, modelFieldText, modelOfField, workspaceChoices } from "../../../src/friends/groups/settingsChoices";
import type { ExecutionCatalog } from "../../../src/friends/protocol";
import { insertMention, mentionChoices, mentionQuery, mentionsAndTargets, parseMentions } from "../../../src/friends/groups/mentions";

const ME = "10001";
const none = { workspace: "", modelProvider: "", modelId: "", thinkingLevel: "" };
function member(memberId: string, accountId: string, displayName: string, extra: Partial<GroupMember> = {}): GroupMember {
  return { memberId, accountId, deviceId: "", displayName, role: "member", status: "active", memberType: "human", readThroughSeq: 0, readAt: null, ...none, ...extra };
}
const MEMBERS = [
  member("m-me", ME, "我"),
  member("m-my-agent", ME, "本机 Agent", { memberType: "agent", deviceId: "pc" }),
  member("m-bob", "20001", "Bob Li"),
  member("m-gone", "30001", "老王", { status: "left" }),
];

describe("mentions", () => {
  it.each([
    ["@所有人 @Bob", ["所有人", "Bob"]],
    ["hi@bob mail", []],
    ["（@张三）和，@李四！", ["张三", "李四"]],
    ["@Bob, @bob @BOB", ["Bob"]],
    ["@a_b-c.", ["a_b-c"]],
    [`@${"x".repeat(64)}`, ["x".repeat(64)]],
    [`@${"x".repeat(65)}`, []],
    ["@ alone", []],
  ])("%s mentions %j", (text, expected) => {
    expect(parseMentions(text)).toEqual(expected);
  });

  it("turns a mention of everyone into All first and targets every active member but the user's own human member", () => {
    expect(mentionsAndTargets("@所有人 @Bob", MEMBERS, ME, [])).toEqual({ mentions: ["All", "Bob"], targetMemberIds: ["m-my-agent", "m-bob"] });
    expect(mentionsAndTargets("@Bob 看看", MEMBERS, ME, ["m-my-agent"])).toEqual({ mentions: ["Bob"], targetMemberIds: ["m-my-agent"] });
  });

  it.each([
    ["你好 @全体", "全体"],
    ["@", ""],
    ["mail@bob", null],
    ["@Bob Li", null],
  ])("the text %j before the caret opens the picker with %j", (before, query) => {
    expect(mentionQuery(before)).toBe(query);
  });

  it("lists all first, then members by name (spaces ignored) or type label, never the user", () => {
    const names = (query: string) => mentionChoices(query, MEMBERS, ME).map((c) => (c.kind === "all" ? "all" : c.member.memberId));
    expect(names("全体")).toEqual(["all"]);
    expect(names("")).toEqual(["all", "m-my-agent", "m-bob", "m-gone"]);
    expect(names("bobli")).toEqual(["m-bob"]);
    expect(names("AI")).toEqual(["m-my-agent"]);
  });

  it("inserts @All or the name without spaces at the caret and returns the targets", () => {
    const bob = { kind: "member" as const, member: MEMBERS[2]! };
    expect(insertMention("你好 @bo 吗", 6, bob, MEMBERS, ME)).toEqual({ text: "你好 @BobLi  吗", caret: 10, targets: ["m-bob"] });
    expect(insertMention("@所", 2, { kind: "all" }, MEMBERS, ME)).toEqual({ text: "@All ", caret: 5, targets: ["m-my-agent", "m-bob"] });
  });
});

describe("the attachments text", () => {
  const file = { name: "报告.pdf", kind: "file", mime: "application/pdf", size: 12.7, sha256: "ab" };
  const delivery = (index: number, ids = ["a"]) => ({ to: `2000${index}`, requestId: `req-${index}-${"r".repeat(400)}`, ids });

  it.each([
    ["30 deliveries are cut to 24", { text: "看看", deliveries: Array.from({ length: 30 }, (_, i) => ({ to: `${i}`, requestId: `r${i}` })) }, 24, 2],
    ["a long one loses deliveries from the end until it fits", { text: "看看", deliveries: Array.from({ length: 24 }, (_, i) => delivery(i, Array(8).fill("x".repeat(60)))) }, 15, 2],
    ["one delivery stays and the text is cut to 200", { text: "长".repeat(4_000), deliveries: [delivery(0, Array(8).fill("y".repeat(1_300)))] }, 1, 200],
  ])("%s", (_case, input, deliveries, textLength) => {
    const json = buildAttachmentsText({ files: [file], ...input });
    const read = parseAttachmentsText(json)!;
    expect(read.deliveries).toHaveLength(deliveries);
    expect(read.text).toHaveLength(textLength);
    if (deliveries < 24 && deliveries > 1) expect(json.length).toBeLessThanOrEqual(14_500);
    expect(read.files[0]).toEqual({ name: "报告.pdf", kind: "file", mime: "application/pdf", size: 12, sha256: "ab" });
  });

  it("drops deliveries without an address and reads back only texts naming a file, with defaults", () => {
    const json = buildAttachmentsText({ text: " hi ", files: [{ name: "a.png", kind: "image" }], deliveries: [{ to: "2", requestId: "" }, { to: "3", requestId: "r" }] });
    expect(parseAttachmentsText(json)).toEqual({ text: "hi", files: [{ name: "a.png", kind: "image", mime: "application/octet-stream", size: 0, sha256: "" }], deliveries: [{ to: "3", requestId: "r", ids: [] }] });
    expect(parseAttachmentsText(JSON.stringify({ zuviFriendGroupAttachments: 1, text: "x", files: [{ kind: "image" }] }))).toBeNull();
    expect(parseAttachmentsText("hello")).toBeNull();
  });

  it("recognises the transport text only with its marker and a group id", () => {
    expect(isTransportText(buildTransportText(" g1 ", "群", ["", "b.txt"]))).toBe(true);
    expect(JSON.parse(buildTransportText("g1", "群", [""])).files).toEqual(["file"]);
    expect(isTransportText(JSON.stringify({ zuviFriendGroupFileTransport: 1, groupId: " " }))).toBe(false);
    expect(isTransportText("{zuviFriendGroupFileTransport")).toBe(false);
  });
});

describe("read receipts and previews", () => {
  const message: GroupMessage = { messageId: "x", seq: 5, text: "hi", senderName: "Bob", senderType: "human", senderAccountId: "20001", senderDeviceId: "", createdAt: 0, mentions: [], targetMemberIds: [], groupId: "g" };

  it("counts a member read through the message's sequence and never lists the sender", () => {
    const members = [member("m-me", ME, "我", { readThroughSeq: 5 }), member("m-bob", "20001", "Bob", { readThroughSeq: 0 }), member("m-c", "40001", "丙", { readThroughSeq: 4 }), member("m-d", "50001", "丁", { readThroughSeq: 9 })];
    const receipts = readReceipts(message, members);
    expect(receipts.read.map((m) => m.memberId)).toEqual(["m-me", "m-d"]);
    expect(receipts.unread.map((m) => m.memberId)).toEqual(["m-c"]);
    expect(receipts.label).toBe("2/3 已读，点击查看详情");
    expect(readReceipts(message, members.map((m) => ({ ...m, readThroughSeq: 5 }))).label).toBe("全部已读 (3/3)");
  });

  it.each([
    [{ name: "a.png", kind: "image" }, "[图片]"],
    [{ name: "v.mp4", kind: "video" }, "[视频]"],
    [{ name: "Voice_1.m4a", kind: "file" }, "[语音]"],
    [{ name: "song.flac", kind: "file" }, "[音频]"],
    [{ name: "voicemail.mp3", kind: "file" }, "[音频]"],
    [{ name: "a.pdf", kind: "file" }, "[文件]"],
  ] as const)("labels %j as %s", (file, label) => {
    expect(fileLabel(file)).toBe(label);
  });

  it("previews an attachments text with its first file and the count", () => {
    const json = buildAttachmentsText({ text: "请看", files: [{ name: "a.png", kind: "image" }, { name: "b.pdf" }], deliveries: [] });
    expect(groupMessageText(json)).toBe("请看 [图片] a.png 等 2 个附件");
    expect(groupMessageText(json, true)).toBe("请看 [图片] a.png 等 2 个附件\n附件：[图片]a.png、[文件]b.pdf");
    expect(groupMessageText("plain")).toBe("plain");
  });
});

describe("new groups and settings", () => {
  it.each([
    [["阿明 · Office", "阿明", "小红"], 3, "阿明、小红等群聊"],
    [["阿明"], 1, "阿明群聊"],
    [[], 0, "群聊 · 03-07"],
  ])("names members %j as %s", (names, count, expected) => {
    expect(defaultGroupName(names, count, new Date(2026, 2, 7))).toBe(expected);
  });

  it("splits the model at the first slash and takes the member's settings before the group's", () => {
    expect(splitModel("openai/gpt/4o")).toEqual({ modelProvider: "openai", modelId: "gpt/4o" });
    expect(splitModel("deep")).toEqual({ modelProvider: "", modelId: "deep" });
    const group = { workspace: "/g", modelProvider: "p", modelId: "m", thinkingLevel: "low" };
    expect(effectiveSettings({ ...none, modelProvider: "only" }, group)).toEqual({ workspace: "/g", model: { provider: "p", id: "m" }, thinkingLevel: "low", customized: true });
    expect(effectiveSettings(none, none)).toEqual({ workspace: "", model: null, thinkingLevel: "", customized: false });
  });
});

describe("settings choices", () => {
  const catalog = {
    workspaces: [{ id: "w1", name: "/srv/site", description: "网站" }],
    models: [
      { id: "m-a", name: "Alpha", vision: false, reasoningLevels: [], defaultThinking: null, group: { id: "acme", name: "Acme" } },
      { id: "m-b", name: "Beta", vision: false, reasoningLevels: [], defaultThinking: null },
    ],
    defaults: { workspaceId: null, modelRef: null, thinkingLevel: null },
  } as ExecutionCatalog;
  const local = { models: [{ providerId: "openai", modelId: "gpt-x" }], providers: [{ id: "openai" }] };

  it("offers the device's catalog, this machine's recents only where they apply, and the engine's models without a catalog", () => {
    expect(workspaceChoices(catalog, ["/srv/site", "/home/me/app"], true).map((c) => c.value)).toEqual(["/srv/site", "/home/me/app"]);
    expect(workspaceChoices(catalog, ["/home/me/app"], false).map((c) => c.value)).toEqual(["/srv/site"]);
    const models = modelChoices(catalog, local);
    expect(models.providers.map((p) => p.name)).toEqual(["Acme", "设备可用模型"]);
    expect(models.models.map(modelFieldText)).toEqual(["acme/m-a", "m-b"]);
    expect(modelOfField("m-b", models)?.modelId).toBe("m-b");
    expect(modelChoices(null, local)).toBe(local);
    expect(modelOfField("openai/gpt-x", local)).toEqual({ providerId: "openai", modelId: "gpt-x" });
  });
});
