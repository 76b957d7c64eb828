// The records of the groups endpoints as the groups screen reads them, parsed leniently (a field
// of the wrong type reads as absent), and the merges that keep unchanged entries' identity so a
// poll every 1.5 s repaints only what moved.
import { isPlainRecord } from "../protocol";
import { sameValue } from "../workspace/records";

export interface GroupExecution {
  workspace: string;
  modelProvider: string;
  modelId: string;
  thinkingLevel: string;
}

export interface GroupSummary extends GroupExecution {
  groupId: string;
  name: string;
  status: string;
  creatorId: string;
  updatedAt: number;
  lastMessage: { text: string; senderName: string; createdAt: number } | null;
}

export interface GroupMember extends GroupExecution {
  memberId: string;
  accountId: string;
  deviceId: string;
  displayName: string;
  role: string;
  status: string;
  memberType: string;
  readThroughSeq: number;
  readAt: number | string | null;
}

export interface GroupInvite {
  inviteId: string;
  inviteStatus: string;
  displayName: string;
}

export interface GroupDetail {
  groupId: string;
  group: GroupSummary;
  members: GroupMember[];
  invites: GroupInvite[];
}

export interface GroupMessage {
  messageId: string;
  seq: number;
  text: string;
  senderName: string;
  senderType: string;
  senderAccountId: string;
  senderDeviceId: string;
  createdAt: number;
  mentions: string[];
  targetMemberIds: string[];
  groupId: string;
}

export interface GroupInvitation {
  inviteId: string;
  groupName: string;
  inviterName: string;
  inviterId: string;
  memberType: string;
}

type Fields = Record<string, unknown>;

const text = (record: Fields, key: string): string => {
  const value = record[key];
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
};
const count = (record: Fields, key: string): number => {
  const value = record[key];
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
};
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []);

function execution(record: Fields): GroupExecution {
  return { workspace: text(record, "workspace"), modelProvider: text(record, "modelProvider"), modelId: text(record, "modelId"), thinkingLevel: text(record, "thinkingLevel") };
}

export function parseGroupSummary(value: unknown): GroupSummary | null {
  if (!isPlainRecord(value) || !text(value, "groupId")) return null;
  const last = isPlainRecord(value.lastMessage) ? value.lastMessage : null;
  return {
    groupId: text(value, "groupId"),
    name: text(value, "name"),
    status: text(value, "status"),
    creatorId: text(value, "creatorId"),
    updatedAt: count(value, "updatedAt"),
    ...execution(value),
    lastMessage: last ? { text: text(last, "text"), senderName: text(last, "senderName"), createdAt: count(last, "createdAt") } : null,
  };
}

export function parseGroupMember(value: unknown): GroupMember | null {
  if (!isPlainRecord(value) || !text(value, "memberId")) return null;
  const readAt = value.readAt;
  return {
    memberId: text(value, "memberId"),
    accountId: text(value, "accountId"),
    deviceId: text(value, "deviceId"),
    displayName: text(value, "displayName"),
    role: text(value, "role"),
    status: text(value, "status"),
    memberType: text(value, "memberType"),
    readThroughSeq: count(value, "readThroughSeq"),
    readAt: typeof readAt === "number" || typeof readAt === "string" ? readAt : null,
    ...execution(value),
  };
}

export function parseGroupDetail(value: unknown, groupId: string): GroupDetail | null {
  if (!isPlainRecord(value)) return null;
  const group = parseGroupSummary(value.group);
  if (!group) return null;
  const list = <T>(items: unknown, parse: (item: unknown) => T | null) => (Array.isArray(items) ? items.map(parse).filter((item): item is T => item !== null) : []);
  return {
    groupId: text(value, "groupId") || groupId,
    group,
    members: list(value.members, parseGroupMember),
    invites: list(value.invites, (item) =>
      isPlainRecord(item) && text(item, "inviteId") ? { inviteId: text(item, "inviteId"), inviteStatus: text(item, "inviteStatus"), displayName: text(item, "displayName") } : null,
    ),
  };
}

export function parseGroupMessage(value: unknown): GroupMessage | null {
  if (!isPlainRecord(value) || !text(value, "messageId")) return null;
  return {
    messageId: text(value, "messageId"),
    seq: count(value, "seq"),
    text: text(value, "text"),
    senderName: text(value, "senderName"),
    senderType: text(value, "senderType"),
    senderAccountId: text(value, "senderAccountId"),
    senderDeviceId: text(value, "senderDeviceId"),
    createdAt: count(value, "createdAt"),
    mentions: texts(value.mentions),
    targetMemberIds: texts(value.targetMemberIds),
    groupId: text(value, "groupId"),
  };
}

export function parseGroupInvitation(value: unknown): GroupInvitation | null {
  if (!isPlainRecord(value) || !text(value, "inviteId")) return null;
  return {
    inviteId: text(value, "inviteId"),
    groupName: text(value, "groupName"),
    inviterName: text(value, "inviterName"),
    inviterId: text(value, "inviterId"),
    memberType: text(value, "memberType"),
  };
}

/** The parsed `items` of an answer; entries that do not parse are left out. */
export function parsedItems<T>(answer: unknown, parse: (item: unknown) => T | null): T[] {
  const items = isPlainRecord(answer) ? answer.items : undefined;
  return Array.isArray(items) ? items.map(parse).filter((item): item is T => item !== null) : [];
}

/** The next list with each entry equal (field by field) to a held one replaced by the held one. */
export function keepUnchanged<T extends object>(held: readonly T[], next: readonly T[], key: (item: T) => string): T[] {
  const byKey = new Map(held.map((item) => [key(item), item]));
  return next.map((item) => {
    const earlier = byKey.get(key(item));
    return earlier && sameValue(earlier, item) ? earlier : item;
  });
}

/** The next value, or the held one when nothing in it changed. */
export function keepIfSame<T>(held: T, next: T): T {
  return sameValue(held, next) ? held : next;
}
