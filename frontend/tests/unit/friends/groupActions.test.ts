// Group actions against the fake daemon: creating with invitations, adding, answering an
// invitation, leaving and dissolving (with the fallback when a dissolve is refused), and the
// group and member settings with the member device's catalog.
import { createRoot } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { createGroupActions, type GroupActionDeps } from "../../../src/friends/groups/groupActions";
import { createGroupsCore, type GroupsCore } from "../../../src/friends/groups/groupsController";
import type { MemberCandidate } from "../../../src/friends/groups/memberCandidates";
import { memberCandidates } from "../../../src/friends/groups/memberCandidates";
import { createManualClock } from "../../support/manualClock";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];
const ME = "10001";

function mount(deps: Partial<GroupActionDeps> = {}) {
  let core!: GroupsCore;
  let actions!: ReturnType<typeof createGroupActions>;
  roots.push(
    createRoot((done) => {
      core = createGroupsCore({ timers: createManualClock() });
      actions = createGroupActions(core, { prepareDialog: async () => undefined, localDeviceId: () => "pc", ...deps });
      return done;
    }),
  );
  return { core, actions };
}

async function seed(creatorId: string, members: unknown[] = []): Promise<string> {
  const answer = (await bed.fakes.control("daemon", "friends/groups", {
    groups: [{ name: "周末爬山", creatorId, members: [{ accountId: ME, memberType: "human", displayName: "我" }, { accountId: "20001", memberType: "human", displayName: "阿明" }, ...members] }],
  })) as { groupIds: string[] };
  return answer.groupIds[0]!;
}

const logged = async (path: string) => (await bed.fakes.requests("daemon")).filter((r) => r.method !== "GET" && r.path === path).map((r) => r.body);

afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
});

describe("creating and adding", () => {
  const candidates: MemberCandidate[] = memberCandidates({
    account: ME,
    ownDevices: [{ deviceId: "pc", name: "", local: true }, { deviceId: "old", name: "Old", revoked: true }],
    friends: [{ userId: "20001", nickname: "阿明" }],
    devices: { "20001": [{ deviceId: "box", name: "Office" }] },
    friendName: (friend) => friend.nickname ?? friend.userId,
    deviceName: (device) => device.name ?? "",
  });

  it("lists own devices, friends and their devices, then creates with the counts in the notice and opens the group", async () => {
    expect(candidates.map((c) => [c.displayName, c.memberType, c.deviceId ?? null, c.tag ?? null])).toEqual([
      ["本机 Agent", "agent", "pc", "本机 Agent"],
      ["阿明", "human", null, null],
      ["阿明 · Office", "agent", "box", null],
    ]);
    const { core, actions } = mount();
    await actions.openModal("create");
    expect(await actions.submitCreateOrAdd({ name: " ", workspace: "", model: "", thinkingLevel: "" }, candidates)).toBe(false);
    expect(core.error()).toBe("请输入群名称后才能创建");
    await actions.submitCreateOrAdd({ name: "周末爬山", workspace: "/w", model: "lab/deep/v2", thinkingLevel: "high" }, candidates);
    expect(core.notice()).toBe("已创建群聊「周末爬山」：2 位直接加入，1 位已发出入群邀请");
    expect(actions.modalMode()).toBeNull();
    const [body] = await logged("/frends/groups");
    expect(body).toEqual({
      name: "周末爬山",
      members: [
        { accountId: ME, deviceId: "pc", memberType: "agent", displayName: "本机 Agent" },
        { accountId: "20001", memberType: "human", displayName: "阿明" },
        { accountId: "20001", deviceId: "box", memberType: "agent", displayName: "阿明 · Office" },
      ],
      workspace: "/w",
      modelProvider: "lab",
      modelId: "deep/v2",
      thinkingLevel: "high",
    });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(core.detail()?.group.name).toBe("周末爬山");

    await actions.openModal("add");
    expect(await actions.submitCreateOrAdd({ name: "", workspace: "", model: "", thinkingLevel: "" }, [])).toBe(false);
    expect(core.error()).toBe("请至少勾选 1 位成员");
    await actions.submitCreateOrAdd({ name: "", workspace: "", model: "", thinkingLevel: "" }, [candidates[2]!]);
    expect(core.notice()).toBe("已处理：1 位直接加入，0 位已发送入群邀请");
  });

  it("accepts an invitation, opens its group, and declines another", async () => {
    const groupId = await seed("20001");
    await bed.fakes.control("daemon", "friends/groups", { invites: [{ groupId, groupName: "周末爬山", inviterName: "阿明", inviterId: "20001" }, { groupId, groupName: "别的", inviterId: "20001" }] });
    const { core, actions } = mount();
    await core.refreshList();
    const [first, second] = core.invites();
    await actions.respondInvite(first!, "accept");
    expect(core.notice()).toBe("已同意加入群聊");
    expect(core.selectedGroupId()).toBe(groupId);
    await actions.respondInvite(second!, "decline");
    expect(core.notice()).toBe("已拒绝该群聊邀请");
    expect(core.invites()).toEqual([]);
  });
});

describe("leaving", () => {
  it.each([
    ["a refused dissolve falls back to a leave", true, "delete", [{ dissolve: true }, {}], "已删除群聊"],
    ["the creator's delete dissolves", false, "delete", [{ dissolve: true }], "已解散并删除群聊"],
    ["a plain leave", false, "leave", [{}], "已退出群聊"],
  ] as const)("%s", async (_case, refuseDissolve, kind, bodies, notice) => {
    const groupId = await seed(ME);
    await bed.fakes.control("daemon", "friends/groups", { refuseDissolve });
    const { core, actions } = mount();
    await core.refreshList();
    await core.selectGroup(groupId);
    const asked: string[] = [];
    await actions.leaveCurrentGroup(kind, async (text, button) => (asked.push(button, text), true));
    expect(asked[0]).toBe(kind === "leave" ? "退出群聊" : "解散并删除");
    expect(await logged(`/frends/groups/${groupId}/leave`)).toEqual(bodies);
    expect(core.notice()).toBe(notice);
    expect(core.selectedGroupId()).toBeNull();
    expect(core.groups()).toEqual([]);
  });

  it("asks a member's delete with its own confirmation and sends nothing when cancelled", async () => {
    const groupId = await seed("20001");
    const { core, actions } = mount();
    await core.selectGroup(groupId);
    const asked: string[] = [];
    await actions.leaveCurrentGroup("delete", async (text, button) => (asked.push(button, text), false));
    expect(asked).toEqual(["删除群聊", "删除后你将退出该群聊并从自己的群列表移除，确认继续吗？"]);
    expect(await logged(`/frends/groups/${groupId}/leave`)).toEqual([]);
  });
});

describe("settings", () => {
  it("lets only the creator edit the group, and members edit their own agents with the device's catalog", async () => {
    const groupId = await seed("20001", [
      { accountId: ME, deviceId: "pc", memberType: "agent", displayName: "本机 Agent" },
      { accountId: "20001", deviceId: "box", memberType: "agent", displayName: "阿明 · Office" },
    ]);
    const { core, actions } = mount();
    await core.selectGroup(groupId);
    expect(actions.isCreator()).toBe(false);
    expect(await actions.submitSettings({ name: "x", workspace: "", model: "", thinkingLevel: "" })).toBe(false);
    const [, , mine, theirs] = core.detail()!.members;
    expect(actions.canEditMember(mine!)).toBe(true);
    expect(actions.canEditMember(theirs!)).toBe(false);

    await actions.openMemberSettings(mine!);
    expect(actions.memberCatalog()?.text).toBe("已同步设备目录（2 个工作区，3 个模型）");
    const catalogAsks = (await logged("/frends/reception/execution-catalog")) as Array<{ to: string }>;
    expect(catalogAsks.at(-1)).toEqual({ to: "self" });
    await actions.submitMemberSettings({ workspace: "/repo", model: "p/m", thinkingLevel: "max" });
    expect(core.notice()).toBe("已更新成员「本机 Agent」的工作区与模型配置");
    expect(core.detail()!.members[2]).toMatchObject({ workspace: "/repo", modelProvider: "p", modelId: "m", thinkingLevel: "max" });
  });

  it("saves the creator's group settings and refuses an empty name", async () => {
    const groupId = await seed(ME);
    const { core, actions } = mount();
    await core.selectGroup(groupId);
    expect(await actions.submitSettings({ name: "  ", workspace: "", model: "", thinkingLevel: "" })).toBe(false);
    expect(core.error()).toBe("群名称不能为空");
    await actions.submitSettings({ name: "新名字", workspace: "/w", model: "m1", thinkingLevel: "" });
    expect(core.notice()).toBe("已更新群配置");
    expect(core.detail()?.group).toMatchObject({ name: "新名字", workspace: "/w", modelProvider: "", modelId: "m1" });
  });
});
