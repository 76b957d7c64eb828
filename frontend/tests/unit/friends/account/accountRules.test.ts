// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { shortUserId } from "../../../../src/friends/account/otherProfiles";
import { filterPickerFriends, pickerFriendName, pickerFriendOf } from "../../../../src/friends/account/pickerFriends";
import { avatarFileName } from "../../../../src/friends/account/prepareAvatar";
import { updateButtonView } from "../../../../src/friends/account/updateButton";
import { followButton, followNeedsApproval, userCardPosition } from "../../../../src/friends/account/userCardRules";
import { bankName } from "../../../../src/friends/account/memoryInvitations";

describe("account rules", () => {
  it.each([
    ["42", "42"],
    ["123456", "123456"],
    ["1234567890", "567890"],
  ])("user %s is called %s before the profile arrives", (id, shown) => expect(shortUserId(id)).toBe(shown));

  it.each([
    ["photo.jpeg", "photo.png"],
    ["my.holiday.webp", "my.holiday.png"],
    [".jpg", "avatar.png"],
    ["noext", "noext.png"],
  ])("avatar %s is sent as %s", (name, sent) => expect(avatarFileName(name)).toBe(sent));

  it("reads friends from the bridge's and the account's records and filters them by remark, nickname or handle", () => {
    const friends = [
      pickerFriendOf({ userId: "1", nickname: "Alice", remark: "Boss", zuviId: "al" }),
      pickerFriendOf({ user_id: 2, nickname: "小明", zuvi_id: "XiaoMing" }),
      pickerFriendOf({ nickname: "no id" }),
    ].filter((friend) => friend !== null);
    expect(friends.map((friend) => [friend.userId, pickerFriendName(friend)])).toEqual([["1", "Boss"], ["2", "小明"]]);
    expect(filterPickerFriends(friends, " boss ").map((f) => f.userId)).toEqual(["1"]);
    expect(filterPickerFriends(friends, "xiaom").map((f) => f.userId)).toEqual(["2"]);
    expect(filterPickerFriends(friends, "明").map((f) => f.userId)).toEqual(["2"]);
    expect(filterPickerFriends(friends, "")).toHaveLength(2);
  });

  it.each([
    [{ status: "downloading", percent: 12.345 }, { label: "12.35%", disabled: true }],
    [{ status: "downloading" }, { label: "…", disabled: true }],
    [{ status: "installing" }, { label: "安装中", disabled: true }],
    [{ status: "readyToInstall", version: "2.1.0" }, { label: "安装更新", title: "安装更新 2.1.0", disabled: false, next: "install" }],
    [{ status: "idle", availableVersion: "2.2.0" }, { label: "更新到 2.2.0", disabled: false, next: "download" }],
    [{ status: "idle" }, null],
  ])("update state %o shows %o", (state, view) => expect(updateButtonView(state)).toEqual(view));
});

describe("user card rules", () => {
  const view = { width: 1000, height: 700 };
  it.each([
    [{ x: 100, y: 100 }, { left: 100, top: 100 }],
    [{ x: 990, y: 100 }, { left: 1000 - 12 - 264, top: 100 }],
    [{ x: 0, y: 650 }, { left: 12, top: 650 - 212 }],
    [{ x: 100, y: 5 }, { left: 100, top: 12 }],
  ])("a card anchored at %o sits at %o", (anchor, position) => expect(userCardPosition(anchor, view)).toEqual(position));

  it.each([
    [{ is_following: true }, true, "requested"],
    [{ is_following: true, is_follower: true }, false, "following"],
    [{ is_follower: true }, false, "followBack"],
    [{}, false, "follow"],
  ] as const)("relationship %o (requested %s) offers %s", (relationship, requested, kind) => expect(followButton(relationship, requested)).toBe(kind));

  it("reads an approval-needing follow answer", () => {
    expect([{ requested: true }, { data: { requested: true } }, { requested: false }, null].map(followNeedsApproval)).toEqual([true, true, false, false]);
  });

  it.each([
    [{ id: "bank:家庭相册", owner: "1", role: "read" }, "家庭相册"],
    [{ id: "bank:x:y", owner: "1", role: "read", mission: "旅行计划" }, "旅行计划"],
    [{ id: "plain", owner: "1", role: "write" }, "plain"],
  ])("invitation %o names the bank %s", (invitation, name) => expect(bankName(invitation)).toBe(name));
});
