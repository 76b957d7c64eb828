// The "@" picker's rows: friends (the user himself first), a friend's devices after "<name>.",
// and workspace files; plus detecting a device query typed right after a friend mention.
import { agentApi, friendOwnerId } from "../../../foundation/engine";
import { friendDirectorySeam, type MentionDevice, type MentionFriend } from "../../seams";
import { friendTarget, type FriendTarget } from "./friendTarget";
import { deviceDisplayName, friendLabel, friendMentionText, type FriendMentionTextKey } from "./friendTexts";
import type { PromptMention } from "./mentionMarkup";
import { findMentionTrigger } from "./mentionTrigger";

export type FriendRow =
  | { type: "me"; label: string }
  | { type: "friend"; friend: MentionFriend; label: string; detail: string }
  | { type: "device"; target: FriendTarget; label: string; detail: string }
  | { type: "file"; path: string };

export interface FriendQuery {
  start: number;
  query: string;
  /** The friend (or device) a device query belongs to. */
  parent: FriendTarget | null;
}

export const ME_ID = "me";

/** A device query right after a friend mention, else an "@" trigger, else null. */
export function detectFriendQuery(value: string, caret: number, mentions: readonly PromptMention[]): FriendQuery | null {
  const last = [...mentions].reverse().find((mention) => mention.end <= caret && mention.target);
  if (last?.target && !last.target.workspaceId) {
    const between = value.slice(last.end, caret);
    const match = /^\.([^\s.@#]*)$/.exec(between);
    if (match) return { start: last.start, query: match[1]!, parent: last.target };
  }
  const trigger = findMentionTrigger(value, caret, "@");
  return trigger ? { ...trigger, parent: null } : null;
}

export interface FriendList {
  friends: MentionFriend[];
  nextCursor: string | null;
}

export async function loadFriendPage(list: FriendList | null, cursor: string | null = null): Promise<FriendList> {
  if (!friendOwnerId()) return { friends: [], nextCursor: null };
  const page = await friendDirectorySeam.get().list(cursor);
  const friends = [...(list?.friends ?? [])];
  const seen = new Set(friends.map((friend) => friend.userId));
  for (const friend of page.items) if (!seen.has(friend.userId)) (seen.add(friend.userId), friends.push(friend));
  return { friends, nextCursor: page.nextCursor };
}

const lower = (text: string | undefined) => (text ?? "").toLowerCase();

export interface FriendRowsResult {
  rows: FriendRow[];
  message: FriendMentionTextKey;
}

/** The rows for a query over the loaded friends; `accountId` is the signed-in user's. */
export async function friendRows(query: FriendQuery, friends: readonly MentionFriend[], accountId: string | null): Promise<FriendRowsResult> {
  let { parent, query: text } = query;
  const me: MentionFriend | null = accountId ? { userId: accountId, nickname: friendMentionText("me") } : null;
  const everyone = me ? [me, ...friends] : [...friends];
  if (!parent && text.includes(".")) {
    const [head = "", ...rest] = text.split(".");
    const matches = everyone.filter((friend) => [friend.remark, friend.nickname, friend.userId].some((name) => name && lower(name) === head.toLowerCase()));
    if (matches.length === 1) {
      parent = { accountId: matches[0]!.userId, label: matches[0] === me ? friendMentionText("me") : friendLabel({ id: matches[0]!.userId, ...matches[0]! }) };
      text = rest.join(".");
    }
  }
  if (parent) {
    if (parent.deviceId) return { rows: [], message: "workspaces" };
    const own = parent.accountId === accountId;
    if (!own && !friends.some((friend) => friend.userId === parent!.accountId)) return { rows: [], message: "unavailable" };
    let devices: MentionDevice[];
    try {
      devices = own ? await friendDirectorySeam.get().ownDevices() : await friendDirectorySeam.get().friendDevices(parent.accountId);
    } catch {
      return { rows: [], message: "unavailable" };
    }
    if (devices.length === 0) return { rows: [], message: "noDevices" };
    const rows: FriendRow[] = [];
    for (const device of devices) {
      const name = deviceDisplayName(device.name, device.deviceId);
      if (!lower(name).includes(text.toLowerCase())) continue;
      try {
        const target = friendTarget({ accountId: parent.accountId, deviceId: device.deviceId, label: `${parent.label}.${name}` });
        rows.push({ type: "device", target, label: name, detail: own ? "ownDevice" : "device" });
      } catch {
        // A device whose id cannot be addressed is not offered.
      }
    }
    return { rows, message: "empty" };
  }
  const q = text.toLowerCase();
  const rows: FriendRow[] = [];
  if (me && (!q || lower(me.nickname).includes(q) || ME_ID.includes(q))) rows.push({ type: "me", label: friendMentionText("me") });
  const matching = friends.filter((friend) => [friend.remark, friend.nickname, friend.userId].some((name) => lower(name).includes(q))).slice(0, 30);
  for (const friend of matching) {
    rows.push({ type: "friend", friend, label: friendLabel({ id: friend.userId, ...friend }), detail: friend.userId || "friend" });
  }
  try {
    const answer = (await agentApi.searchFiles!({ query: text })) as { files?: unknown };
    const files = Array.isArray(answer?.files) ? answer.files : [];
    for (const file of files.slice(0, 8)) {
      const path = typeof file === "string" ? file : (file as { path?: unknown })?.path;
      if (typeof path === "string" && path) rows.push({ type: "file", path });
    }
  } catch {
    // File search trouble just gives no file rows.
  }
  return { rows, message: "empty" };
}
