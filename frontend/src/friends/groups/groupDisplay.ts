// What the groups screen derives from the records: read receipts, list previews, the default name
// of a new group, a member's effective settings and the model field's split.
import type { GroupExecution, GroupMember, GroupMessage } from "./groupRecords";
import { parseAttachmentsText, type GroupFile } from "./attachmentTexts";
import { allRead, someRead } from "./groupTexts";

const AUDIO_EXTENSIONS = new Set(["mp3", "wav", "ogg", "oga", "m4a", "aac", "flac", "opus", "weba"]);

/** Who has and has not read a message: the active members but its sender, read through its sequence. */
export function readReceipts(message: GroupMessage, members: readonly GroupMember[]) {
  const isSender = (member: GroupMember) =>
    member.accountId === message.senderAccountId && member.deviceId === message.senderDeviceId && member.memberType === message.senderType;
  const counted = members.filter((member) => member.status === "active" && !isSender(member));
  const read = counted.filter((member) => member.readThroughSeq >= message.seq);
  const unread = counted.filter((member) => member.readThroughSeq < message.seq);
  const label = read.length === counted.length ? allRead(read.length, counted.length) : someRead(read.length, counted.length);
  return { read, unread, total: counted.length, label };
}

/** The bracketed label of an attached file; recorded voice notes read as voice. */
export function fileLabel(file: Pick<GroupFile, "name" | "kind">): string {
  if (file.kind === "image") return "[图片]";
  if (file.kind === "video") return "[视频]";
  const extension = file.name.includes(".") ? file.name.slice(file.name.lastIndexOf(".") + 1).toLowerCase() : "";
  if (AUDIO_EXTENSIONS.has(extension)) return /^voice[-_]/i.test(file.name) ? "[语音]" : "[音频]";
  return "[文件]";
}

/** A message's text in the list (short) or in full: an attachments text reads as its text and files. */
export function groupMessageText(text: string, full = false): string {
  const attachments = parseAttachmentsText(text);
  if (!attachments) return text;
  const [first] = attachments.files;
  const more = attachments.files.length > 1 ? ` 等 ${attachments.files.length} 个附件` : "";
  const short = [attachments.text, fileLabel(first!), `${first!.name}${more}`].filter((part) => part !== "").join(" ");
  if (!full) return short;
  return `${short}\n附件：${attachments.files.map((file) => `${fileLabel(file)}${file.name}`).join("、")}`;
}

/** A new group's name from its members: "甲、乙等群聊", or "群聊 · MM-DD" without names. */
export function defaultGroupName(displayNames: readonly string[], memberCount: number, now = new Date()): string {
  const firsts = [...new Set(displayNames.map((name) => name.split(" · ")[0]!.trim()).filter((name) => name !== ""))].slice(0, 2);
  if (firsts.length === 0) {
    const two = (value: number) => String(value).padStart(2, "0");
    return `群聊 · ${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  }
  return `${firsts.join("、")}${memberCount > 2 ? "等" : ""}群聊`;
}

/** A member's settings as its agent uses them: its own, else the group's, and whether it set any. */
export function effectiveSettings(member: GroupExecution, group: GroupExecution) {
  const memberModel = member.modelProvider !== "" && member.modelId !== "";
  const groupModel = group.modelProvider !== "" && group.modelId !== "";
  return {
    workspace: member.workspace || group.workspace,
    model: memberModel ? { provider: member.modelProvider, id: member.modelId } : groupModel ? { provider: group.modelProvider, id: group.modelId } : null,
    thinkingLevel: member.thinkingLevel || group.thinkingLevel,
    customized: member.workspace !== "" || member.modelProvider !== "" || member.modelId !== "" || member.thinkingLevel !== "",
  };
}

/** The model field "provider/model", split at the first "/"; without one, a model id only. */
export function splitModel(value: string): { modelProvider: string; modelId: string } {
  const trimmed = value.trim();
  const slash = trimmed.indexOf("/");
  return slash < 0 ? { modelProvider: "", modelId: trimmed } : { modelProvider: trimmed.slice(0, slash), modelId: trimmed.slice(slash + 1) };
}
