// The items of the sidebar's context menus: a friend or person conversation, a device
// conversation and one of its sessions. Failures are reported through the controller.
import { currentLanguage } from "../../foundation/i18n";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import { conversationPeer, parseDeviceConversation } from "../workspace/records";
import type { MenuItem } from "./ContextMenu";
import type { FriendDialogs } from "./FriendDialogs";

const t = (key: FriendTextKey) => friendText(currentLanguage(), key);

function pinItem(pinned: boolean, run: () => void): MenuItem {
  return { label: t(pinned ? "unpinItem" : "pinItem"), run };
}

/** A person conversation, or a friend in the contacts list (`conversation` "person:" + id). */
export function personMenu(c: FriendsController, dialogs: FriendDialogs, conversation: string): MenuItem[] {
  const peer = conversationPeer(conversation);
  const items = [pinItem(Boolean(c.state.pinnedConversations[conversation]), () => c.togglePinConversation(conversation))];
  const friend = peer && peer !== c.account() ? c.friends().find((f) => f.userId === peer) : undefined;
  if (!friend) return items;
  const name = c.personName(friend.userId);
  items.push(
    { label: t("requestDevice"), run: () => c.sharing.requestDeviceAccess(friend.userId) },
    { label: t("share"), run: () => c.shareWith(friend.userId) },
    { label: t("remarkPrompt"), run: () => dialogs.remark(friend.userId, name, friend.remark ?? "") },
    { label: t("deleteFriendMenu"), danger: true, run: () => dialogs.confirmDelete(friend.userId, name) },
  );
  return items;
}

export function deviceMenu(c: FriendsController, conversation: string): MenuItem[] {
  const device = parseDeviceConversation(conversation);
  if (!device) return [];
  const items: MenuItem[] = [
    { label: t("newSessionBtn"), run: () => c.execution.selectDeviceSession(conversation, "") },
    pinItem(Boolean(c.state.pinnedConversations[conversation]), () => c.togglePinConversation(conversation)),
  ];
  if (device.owner === c.account()) {
    const own = c.ownDevices().find((d) => d.deviceId === device.deviceId);
    if (own && own.canShare !== false && !own.revoked) items.push({ label: t("share"), run: () => c.sharing.openShareDialog(own.deviceId) });
  } else {
    items.push({ label: t("requestDevice"), run: () => c.sharing.requestDeviceAccess(device.owner) });
  }
  items.push({ label: t("cleanDeviceSessions"), danger: true, run: () => c.execution.cleanDeviceSessions(conversation) });
  return items;
}

export function sessionMenu(c: FriendsController, conversation: string, sessionId: string): MenuItem[] {
  const pinned = c.execution.isSessionPinned(conversation, sessionId);
  return [
    pinItem(pinned, () => c.execution.togglePinSession(conversation, sessionId)),
    { label: t("cleanSession"), danger: true, run: () => c.execution.cleanSession(conversation, sessionId) },
  ];
}
