// The friends the picker offers: the friends bridge's list first, the account service's
// relationships when the bridge cannot answer, and the presence of each.
import { authClient } from "../../foundation/auth/authClient";
import { friendCommand } from "../bridge";
import { itemsOf } from "../workspace/records";

export interface PickerFriend {
  userId: string;
  nickname?: string;
  remark?: string;
  zuviId?: string;
  avatar?: string;
}

const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : typeof value === "number" ? String(value) : undefined);

/** One friend from either source; bridge records use camelCase, account records snake_case. */
export function pickerFriendOf(record: Record<string, unknown>): PickerFriend | null {
  const userId = text(record.userId) ?? text(record.user_id) ?? text(record.id);
  if (!userId) return null;
  const friend: PickerFriend = { userId };
  const nickname = text(record.nickname);
  const remark = text(record.remark);
  const zuviId = text(record.zuviId) ?? text(record.zuvi_id);
  const avatar = text(record.avatar);
  if (nickname) friend.nickname = nickname;
  if (remark) friend.remark = remark;
  if (zuviId) friend.zuviId = zuviId;
  if (avatar) friend.avatar = avatar;
  return friend;
}

export const pickerFriendName = (friend: PickerFriend) => friend.remark || friend.nickname || friend.zuviId || friend.userId;

/** The friends whose remark, nickname or handle holds the search text, ignoring case. */
export function filterPickerFriends(friends: readonly PickerFriend[], search: string): PickerFriend[] {
  const wanted = search.trim().toLowerCase();
  if (!wanted) return [...friends];
  return friends.filter((friend) => [friend.remark, friend.nickname, friend.zuviId].some((field) => field?.toLowerCase().includes(wanted)));
}

function friendsOf(answer: unknown): PickerFriend[] {
  return itemsOf<Record<string, unknown>>(answer)
    .map((record) => (record && typeof record === "object" ? pickerFriendOf(record) : null))
    .filter((friend): friend is PickerFriend => friend !== null);
}

/** The first 100 friends: the bridge's list, or the account's friends relationships when it fails. */
export async function loadPickerFriends(): Promise<PickerFriend[]> {
  try {
    return friendsOf(await friendCommand("list", { limit: 100 }));
  } catch {
    return friendsOf(await authClient.getRelationships("friends", 0, 100));
  }
}

/** true or false when the friend's presence is visible to the user; undefined when hidden or unknown. */
export async function loadPresence(userId: string): Promise<boolean | undefined> {
  try {
    const answer = (await authClient.getPresence(userId)) as { visible?: unknown; online?: unknown } | null;
    return answer && answer.visible === true ? answer.online === true : undefined;
  } catch {
    return undefined;
  }
}
