// The groups controller as the friends workspace mounts it: the loading core, the actions and
// the sender, fed with the friends controller's people and devices, and a file composer of its
// own keyed by the open group (so chosen files stay with their group and leave with the account).
import { createMemo } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { createFileCompose } from "../files/fileCompose";
import type { FriendsController } from "../workspace/friendsController";
import { createGroupActions } from "./groupActions";
import { createGroupsCore, type GroupTimers } from "./groupsController";
import { createGroupSender } from "./groupSender";
import { defaultGroupName } from "./groupDisplay";
import { memberCandidates } from "./memberCandidates";

export const groupFileKey = (groupId: string) => `group:${groupId}`;

export function createFriendGroups(friends: FriendsController, options: { timers?: GroupTimers } = {}) {
  const localDeviceId = () => friends.ownDevices().find((device) => device.local && !device.revoked)?.deviceId ?? null;
  // Set once the core exists; the composer is needed first to clear files on an owner change.
  let selected: () => string | null = () => null;
  const files = createFileCompose({
    conversation: () => {
      const id = selected();
      return id ? groupFileKey(id) : null;
    },
    limit: friends.attachmentLimit,
    enabled: friends.attachmentsEnabled,
    replying: () => false,
    shared: () => true,
    language: currentLanguage,
  });
  const clearFiles = () => {
    for (const file of files.chosen()) files.remove(file.key);
    files.clearError();
  };
  const core = createGroupsCore({ timers: options.timers, onOwnerChange: clearFiles });
  selected = core.selectedGroupId;

  const actions = createGroupActions(core, {
    prepareDialog: async () => {
      await Promise.all(friends.friends().map((friend) => friends.loadDevices(friend.userId).catch(() => undefined)));
    },
    localDeviceId,
  });
  const sender = createGroupSender(core, {
    files: { chosen: files.chosen, ready: files.ready, clear: clearFiles },
    localDeviceId,
    devicesOf: (accountId) => friends.devices()[accountId] ?? [],
    knowsDevices: (accountId) => Object.hasOwn(friends.devices(), accountId),
    loadDevices: (accountId) => friends.loadDevices(accountId),
  });

  const candidates = createMemo(() =>
    memberCandidates({
      account: friends.account() ?? "",
      ownDevices: friends.ownDevices(),
      friends: friends.friends(),
      devices: friends.devices(),
      friendName: (friend) => friends.personName(friend.userId),
      deviceName: (device) => friends.deviceLabel(device),
    }),
  );

  return {
    ...core,
    ...actions,
    ...sender,
    files,
    candidates,
    localDeviceId,
    defaultName: (names: readonly string[]) => defaultGroupName(names, names.length),
  };
}

export type FriendGroups = ReturnType<typeof createFriendGroups>;
