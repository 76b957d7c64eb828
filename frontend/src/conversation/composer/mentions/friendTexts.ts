// The friend picker's texts and the names it shows for friends and devices.
import { currentLanguage } from "../../../foundation/i18n";

export const FriendMentionTexts = {
  zh: {
    me: "我", computer: "设备", ownDevice: "我的设备", picker: "选择好友或文件", friend: "好友", file: "文件",
    device: "共享设备", loading: "正在读取…", empty: "没有匹配项", unavailable: "暂时无法读取好友，请检查登录和连接",
    noDevices: "这个好友还没有共享设备", workspaces: "工作区任务接待尚未开放", recipients: "发送给", remove: "移除收件人",
    more: "加载更多好友", tasksClosed: "设备任务接待尚未开放", attachmentsClosed: "附件直连尚未开放，请先移除附件",
    chooseAgain: "请在候选列表中选择收件人", failed: "发送未完成，请保留草稿后重试", sent: "消息已提交",
  },
  en: {
    me: "Me", computer: "Device", ownDevice: "My device", picker: "Choose a friend or file", friend: "Friend", file: "File",
    device: "Shared device", loading: "Loading…", empty: "No matches", unavailable: "Friends unavailable. Check your sign-in and connection.",
    noDevices: "This friend has not shared a device", workspaces: "Workspace task reception is not available yet", recipients: "Send to",
    remove: "Remove recipient", more: "Load more friends", tasksClosed: "Device task reception is not available yet",
    attachmentsClosed: "Direct file transfer is not available yet. Remove attachments first.",
    chooseAgain: "Select recipients from the picker", failed: "Sending was not completed. Keep the draft and retry.", sent: "Message submitted",
  },
} as const;

export type FriendMentionTextKey = keyof typeof FriendMentionTexts.zh;

export function friendMentionText(key: FriendMentionTextKey): string {
  return FriendMentionTexts[String(currentLanguage()).startsWith("zh") ? "zh" : "en"][key];
}

export interface FriendRecord {
  id: string;
  remark?: string;
  nickname?: string;
}

export function friendLabel(friend: FriendRecord): string {
  return friend.remark?.trim() || friend.nickname?.trim() || friend.id || "friend";
}

const HEX_ID = /^[0-9a-f]{32,64}$/i;
const IPV4_LIKE = /\d{1,3}(?:\.\d{1,3}){3}/;
const IPV6_LIKE = /^[0-9a-f]*:[0-9a-f]*:[0-9a-f:.]*$/i;

/** A device's name as shown, or "computer" when the name is missing or reveals an address or id. */
export function deviceDisplayName(name: unknown, deviceId: string): string {
  const trimmed = typeof name === "string" ? name.trim() : "";
  const unusable = !trimmed || trimmed.length > 64 || /[\p{Cc}\p{Cf}]/u.test(trimmed) || trimmed === deviceId ||
    HEX_ID.test(trimmed) || IPV4_LIKE.test(trimmed) || IPV6_LIKE.test(trimmed);
  return unusable ? friendMentionText("computer") : trimmed;
}
