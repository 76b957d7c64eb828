// Picking a friends text for the interface language. Callers pass `currentLanguage()`, so a
// component that reads it in a reactive scope follows language changes.
import { fillPlaceholders, type TranslateValues } from "../../foundation/i18n/placeholders";
import { friendWorkspaceTexts, type FriendTextKey } from "./workspaceTexts";

function isChinese(language: string): boolean {
  return language.startsWith("zh");
}

/** The Chinese text for a language tag beginning with "zh", else the English one, placeholders filled. */
export function friendText(language: string, key: FriendTextKey, values?: TranslateValues): string {
  const table = isChinese(language) ? friendWorkspaceTexts.zh : friendWorkspaceTexts.en;
  return fillPlaceholders(table[key], values);
}

const NOTIFICATION_TEXTS: Readonly<Record<string, readonly [string, string]>> = Object.freeze({
  "friend.request.received": ["申请添加你为好友", "Wants to add you as a friend"],
  "friend.request.sent": ["已发送好友申请", "Friend request sent"],
  "friend.request.accepted": ["已成为好友，可以开始聊天了", "You are now friends"],
  "friend.request.declined": ["好友申请未通过", "Friend request declined"],
  "friend.request.withdrawn": ["好友申请已撤回", "Friend request withdrawn"],
  "friend.removed": ["好友关系已解除", "Friendship ended"],
  "friend.device.shared": ["你共享了一台设备", "You shared a device"],
  "friend.device.available": ["好友向你共享了一台设备", "Your friend shared a device with you"],
  "friend.device.revoked": ["设备共享已取消", "Device sharing stopped"],
});
const OTHER_NOTIFICATION: readonly [string, string] = ["好友信息已更新", "Friend information updated"];

/** The line shown for a friend notification kind; unknown kinds get a general line. */
export function friendNotificationText(language: string, kind: string): string {
  const texts = Object.hasOwn(NOTIFICATION_TEXTS, kind) ? NOTIFICATION_TEXTS[kind]! : OTHER_NOTIFICATION;
  return texts[isChinese(language) ? 0 : 1];
}
