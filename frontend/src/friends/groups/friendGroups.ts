// The groups controller as the friends workspace mounts it: the loading core, the actions and
// the sender, fed with the friends controller's people and devices, and a file composer of its
// own keyed by the open group (so chosen files stay with their group and leave with the account).
import { createEffect, createMemo, createSignal } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { createFileCompose } from "../files/fileCompose";
import type { FriendsController } from "../workspace/friendsController";
import { createGroupActions } from "./groupActions";
import { createGroupsCore, type GroupTimers } from "./groupsController";
import { createGroupSender } from "./groupSender";
import { defaultGroupName } from "./groupDisplay";
import { memberCandidates } from "./memberCandidates";
import { friendLocalChoicesSeam, type FriendLocalModels } from "../seams";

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

  // The engine's models, offered by the settings dialogs (the workspace recents are read live).
  const [localModels, setLocalModels] = createSignal<FriendLocalModels>({ models: [], providers: [] });
  const loadLocalModels = () =>
    friendLocalChoicesSeam
      .get()
      .loadModels()
      .then(setLocalModels, () => undefined);

  const actions = createGroupActions(core, {
    prepareDialog: async () => {
      await Promise.all([loadLocalModels(), ...friends.friends().map((friend) => friends.loadDevices(friend.userId).catch(() => undefined))]);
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

  // A voice note recorded with nothing typed goes out on its own once its upload is ready; a
  // failed upload, another group or typed text leaves it in the composer for the user.
  const [voiceSendFor, setVoiceSendFor] = createSignal<string | null>(null);
  function addVoiceNote(file: File): void {
    const groupId = core.selectedGroupId();
    const alone = sender.draft().trim() === "";
    if (!files.add([file])) return;
    if (alone && groupId) setVoiceSendFor(groupId);
  }
  createEffect(() => {
    const groupId = voiceSendFor();
    if (!groupId) return;
    const chosen = files.chosen();
    if (core.selectedGroupId() !== groupId || sender.draft().trim() !== "" || chosen.some((file) => file.state === "failed")) return void setVoiceSendFor(null);
    if (chosen.length === 0 || !files.ready() || sender.sending()) return;
    setVoiceSendFor(null);
    void sender.sendMessage();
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
    addVoiceNote,
    localModels,
    loadLocalModels,
    workspaceRecents: () => friendLocalChoicesSeam.get().workspaceRecents(),
    candidates,
    localDeviceId,
    defaultName: (names: readonly string[]) => defaultGroupName(names, names.length),
  };
}

export type FriendGroups = ReturnType<typeof createFriendGroups>;
