// The groups controller against the fake daemon on a manual clock: the list and invitations load
// together, the open group is polled every 1.5 s and no longer once closed, a late answer for a
// group the user has left behind changes nothing, read marks go once per new high, and notices
// last 3.5 s.
import { createRoot } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { createGroupsCore, type GroupsCore } from "../../../src/friends/groups/groupsController";
import { createManualClock, flushIo, until, type ManualClock } from "../../support/manualClock";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const roots: Array<() => void> = [];
const ME = "10001";

async function seedGroups(names: string[]): Promise<string[]> {
  const groups = names.map((name) => ({
    name,
    creatorId: ME,
    members: [
      { accountId: ME, memberType: "human", role: "owner", displayName: "我" },
      { accountId: "20001", memberType: "human", displayName: "阿明" },
    ],
    messages: [{ text: `${name} 的第一条`, senderAccountId: "20001", senderName: "阿明" }],
  }));
  const answer = (await bed.fakes.control("daemon", "friends/groups", { groups })) as { groupIds: string[] };
  return answer.groupIds;
}

function mount(clock: ManualClock): GroupsCore {
  let core!: GroupsCore;
  roots.push(createRoot((done) => ((core = createGroupsCore({ timers: clock })), done)));
  return core;
}

const logged = async (method: string, path: string) => (await bed.fakes.requests("daemon")).filter((r) => r.method === method && r.path === path);

afterEach(() => {
  for (const dispose of roots.splice(0)) dispose();
});

describe("the groups controller", () => {
  it("loads the list (limit 50) and the invitations together", async () => {
    await seedGroups(["周末爬山"]);
    await bed.fakes.control("daemon", "friends/groups", { invites: [{ groupId: "00000000-0000-0000-0000-000000000001", groupName: "读书会", inviterName: "小红", inviterId: "30001" }] });
    const core = mount(createManualClock());
    await core.refreshList();
    expect(core.groups().map((g) => g.name)).toEqual(["周末爬山"]);
    expect(core.invites().map((i) => i.groupName)).toEqual(["读书会"]);
    expect((await logged("GET", "/frends/groups"))[0]!.query).toEqual({ limit: "50" });
    const held = core.groups()[0];
    await core.refreshList();
    expect(core.groups()[0]).toBe(held);
  });

  it("polls the open group every 1.5 s, stops once it is closed, and marks read once per new high", async () => {
    const [groupId] = await seedGroups(["周末爬山"]);
    const clock = createManualClock();
    const core = mount(clock);
    await core.selectGroup(groupId!);
    expect(core.detail()?.group.name).toBe("周末爬山");
    expect(core.messages().map((m) => m.text)).toEqual(["周末爬山 的第一条"]);
    const detailPath = `/frends/groups/${groupId}`;
    expect((await logged("GET", `${detailPath}/messages`))[0]!.query).toEqual({ limit: "100" });
    await until(async () => (await logged("POST", `${detailPath}/read`)).length === 1);
    expect((await logged("POST", `${detailPath}/read`))[0]!.body).toEqual({ throughSeq: 1 });

    const firstMessage = core.messages()[0];
    await clock.advance(1_499);
    expect(await logged("GET", detailPath)).toHaveLength(1);
    await clock.advance(1);
    await until(async () => (await logged("GET", detailPath)).length === 2);
    await bed.fakes.control("daemon", "friends/groups", { post: [{ groupId, text: "新消息", senderAccountId: "20001" }] });
    await clock.advance(1_500);
    await until(() => core.messages().length === 2);
    expect(core.messages()[0]).toBe(firstMessage);
    await until(async () => (await logged("POST", `${detailPath}/read`)).length === 2);
    expect((await logged("POST", `${detailPath}/read`))[1]!.body).toEqual({ throughSeq: 2 });

    await core.selectGroup(null);
    const polls = (await logged("GET", detailPath)).length;
    await clock.advance(6_000);
    await flushIo();
    expect(await logged("GET", detailPath)).toHaveLength(polls);
    expect(clock.pendingDelays()).toEqual([]);
    expect(await logged("POST", `${detailPath}/read`)).toHaveLength(2);
  });

  it("drops a late answer for the group the user left for another", async () => {
    const [slow, fast] = await seedGroups(["慢群", "快群"]);
    await bed.fakes.control("daemon", "friends/groups", { delayMs: { [slow!]: 200 } });
    const core = mount(createManualClock());
    const first = core.selectGroup(slow!);
    await core.selectGroup(fast!);
    await first;
    expect(core.selectedGroupId()).toBe(fast);
    expect(core.detail()?.group.name).toBe("快群");
    expect(core.messages().map((m) => m.text)).toEqual(["快群 的第一条"]);
    expect(core.error()).toBeNull();
  });

  it("keeps a notice for 3.5 s and shows a load failure's message", async () => {
    const clock = createManualClock();
    const core = mount(clock);
    core.showNotice("已退出群聊");
    await clock.advance(3_499);
    expect(core.notice()).toBe("已退出群聊");
    await clock.advance(1);
    expect(core.notice()).toBeNull();
    await core.selectGroup("00000000-0000-0000-0000-00000000000f");
    expect(core.error()).toBe("group_not_found");
  });

  it("forgets the open group and stops polling when another account signs in", async () => {
    const [groupId] = await seedGroups(["周末爬山"]);
    const clock = createManualClock();
    const core = mount(clock);
    await core.selectGroup(groupId!);
    await bed.signIn("10002");
    expect(core.selectedGroupId()).toBeNull();
    expect(core.detail()).toBeNull();
    expect(core.messages()).toEqual([]);
    expect(clock.pendingDelays()).toEqual([]);
  });
});
