// Sending to a group against the fake daemon: mentions and targets, and files over their routes
// (device, person fallback, "self") with the attachments text that lists the deliveries.
import { createRoot } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { parseAttachmentsText } from "../../../src/friends/groups/attachmentTexts";
import type { ComposedFile } from "../../../src/friends/files/fileCompose";
import { createGroupsCore, type GroupsCore } from "../../../src/friends/groups/groupsController";
import { createGroupSender } from "../../../src/friends/groups/groupSender";
import type { FriendDevice } from "../../../src/friends/workspace/records";
import { createManualClock } from "../../support/manualClock";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];
const ME = "10001";
const FILE: ComposedFile = { key: "k1", name: "报告.pdf", size: 3, state: "ready", uploadId: "upload-0123456789abcdef0123", kind: "file", mime: "application/pdf", progress: 1 };

async function open(members: unknown[], devices: Record<string, FriendDevice[]> = {}, files: ComposedFile[] = []) {
  const answer = (await bed.fakes.control("daemon", "friends/groups", {
    groups: [{ name: "周末爬山", creatorId: ME, members: [{ accountId: ME, memberType: "human", displayName: "我" }, ...members] }],
  })) as { groupIds: string[] };
  let core!: GroupsCore;
  let sender!: ReturnType<typeof createGroupSender>;
  let chosen = files;
  roots.push(
    createRoot((done) => {
      core = createGroupsCore({ timers: createManualClock() });
      sender = createGroupSender(core, {
        files: { chosen: () => chosen, ready: () => true, clear: () => (chosen = []) },
        localDeviceId: () => "pc",
        devicesOf: (id) => devices[id] ?? [],
        knowsDevices: () => true,
        loadDevices: async () => undefined,
      });
      return done;
    }),
  );
  await core.selectGroup(answer.groupIds[0]!);
  return { core, sender, groupId: answer.groupIds[0]!, chosen: () => chosen };
}

const posts = async (groupId: string) =>
  (await bed.fakes.requests("daemon")).filter((r) => r.method === "POST" && r.path === `/frends/groups/${groupId}/messages`).map((r) => r.body as Record<string, unknown>);
const sendTargets = async () => (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/reception/send").map((r) => (r.body as { to: string }).to);

afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
});

describe("group text messages", () => {
  it("posts @所有人 as All first and targets every active member but the user's own human member", async () => {
    const { core, sender, groupId } = await open([
      { accountId: ME, deviceId: "pc", memberType: "agent", displayName: "本机 Agent" },
      { accountId: "20001", memberType: "human", displayName: "Bob" },
      { accountId: "30001", memberType: "human", displayName: "老王", status: "left" },
    ]);
    const [, agent, bob] = core.detail()!.members;
    sender.setDraft("@所有人 @Bob 集合");
    expect(await sender.sendMessage()).toBe(true);
    const [body] = await posts(groupId);
    expect(body).toEqual({ text: "@所有人 @Bob 集合", mentions: ["All", "Bob"], targetMemberIds: [agent!.memberId, bob!.memberId], senderType: "human" });
    expect(sender.draft()).toBe("");
    expect(core.messages().at(-1)?.text).toBe("@所有人 @Bob 集合");
    expect(await sender.sendMessage()).toBe(false);
  });
});

describe("group files", () => {
  const friend = { accountId: "20001", memberType: "human", displayName: "Bob" };
  const friendAgent = { accountId: "20001", deviceId: "box", memberType: "agent", displayName: "Bob · Office" };
  const box: FriendDevice = { deviceId: "box", name: "Office", attachments: { maxFileBytes: 1024 } };

  it.each([
    ["a friend without an attachment device gets a person route", [friend], {}, [], ["20001"]],
    ["a failed device route is retried once as the account's person route", [friendAgent], { "20001": [box] }, ["20001/box"], ["20001/box", "20001"]],
    ["a group of the user alone sends to self", [], {}, [], ["self"]],
  ] as const)("%s", async (_case, members, devices, failSendTo, targets) => {
    await bed.fakes.control("daemon", "friends/live", { failSendTo });
    const { sender, groupId, chosen } = await open([...members], devices as Record<string, FriendDevice[]>, [FILE]);
    sender.setDraft("请看");
    expect(await sender.sendMessage()).toBe(true);
    expect(await sendTargets()).toEqual(targets);
    const [first] = (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/reception/send").map((r) => r.body as Record<string, unknown>);
    expect(first).toMatchObject({ fileOnly: true, sourceSessionId: null, workspaceId: null, uploads: [FILE.uploadId], files: [] });
    expect(first!.idempotencyKey).toMatch(/^grp-att-[0-9a-f-]{36}$/);
    expect(first!.sourceRef).toBe(first!.idempotencyKey);
    expect(JSON.parse(first!.text as string)).toMatchObject({ zuviFriendGroupFileTransport: 1, groupId, groupName: "周末爬山", files: ["报告.pdf"] });
    const [post] = await posts(groupId);
    const listed = parseAttachmentsText(post!.text as string)!;
    expect(listed.text).toBe("请看");
    expect(listed.files.map((f) => f.name)).toEqual(["报告.pdf"]);
    expect(listed.deliveries.map((d) => d.to)).toEqual([targets.at(-1)]);
    expect(chosen()).toEqual([]);
  });

  it("fails with the no-route text and posts nothing when every route fails", async () => {
    await bed.fakes.control("daemon", "friends/live", { failSendTo: ["20001", "self"] });
    const { core, sender, groupId } = await open([friend], {}, [FILE]);
    expect(await sender.sendMessage()).toBe(false);
    expect(await sendTargets()).toEqual(["20001", "self"]);
    expect(core.error()).toBe("群附件发送失败：未找到可用的直连或好友文件通道");
    expect(await posts(groupId)).toEqual([]);
  });

  it("posts what reached some members and says how many did not", async () => {
    await bed.fakes.control("daemon", "friends/live", { failSendTo: ["30001"] });
    const { core, sender, groupId } = await open([friend, { accountId: "30001", memberType: "human", displayName: "老王" }], {}, [FILE]);
    expect(await sender.sendMessage()).toBe(true);
    expect(core.notice()).toBe("附件已发往群聊（1 个通道已投递，1 个成员暂未直连）");
    expect(parseAttachmentsText((await posts(groupId))[0]!.text as string)!.deliveries.map((d) => d.to)).toEqual(["20001"]);
    const statusAsks = (await bed.fakes.requests("daemon")).filter((r) => r.path === "/frends/reception/files/status").map((r) => r.body);
    expect(statusAsks).toEqual([{ request: expect.any(String), direction: "out" }]);
  });
});
