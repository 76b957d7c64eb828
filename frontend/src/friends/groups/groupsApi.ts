// The groups endpoints of the daemon's friends bridge. Ids in paths are percent-encoded: the
// bridge's path rules refuse anything that is not an id, and encoding keeps a stray character from
// ever reaching another path.
import { friendBridgeRequest, type FriendBridgeMethod } from "../bridge";

export interface NewGroupMember {
  accountId: string;
  deviceId?: string;
  memberType: "human" | "agent";
  displayName: string;
}

export interface GroupExecutionPatch {
  workspace?: string;
  modelProvider?: string;
  modelId?: string;
  thinkingLevel?: string;
}

const BASE = "/frends/groups";
const id = (value: string) => encodeURIComponent(value);

function groups(method: FriendBridgeMethod, path: string, body?: unknown): Promise<unknown> {
  return friendBridgeRequest({ operation: "groups", path: `${BASE}${path}`, method, body, mode: "json" });
}

export const groupsApi = {
  list: () => groups("GET", "?limit=50"),
  invitations: () => groups("GET", "/invites"),
  detail: (groupId: string) => groups("GET", `/${id(groupId)}`),
  messages: (groupId: string, query: { limit: number; before?: number; after?: number }) => {
    const params = new URLSearchParams({ limit: String(query.limit) });
    if (query.before !== undefined) params.set("before", String(query.before));
    if (query.after !== undefined) params.set("after", String(query.after));
    return groups("GET", `/${id(groupId)}/messages?${params}`);
  },
  create: (body: { name: string; members: NewGroupMember[] } & GroupExecutionPatch) => groups("POST", "", body),
  addMembers: (groupId: string, members: NewGroupMember[]) => groups("POST", `/${id(groupId)}/members`, { members }),
  markRead: (groupId: string, throughSeq: number) => groups("POST", `/${id(groupId)}/read`, { throughSeq }),
  leave: (groupId: string, dissolve: boolean) => groups("POST", `/${id(groupId)}/leave`, dissolve ? { dissolve: true } : {}),
  answerInvite: (inviteId: string, answer: "accept" | "decline") => groups("POST", `/invites/${id(inviteId)}/${answer}`, {}),
  groupSettings: (groupId: string, body: { name: string } & GroupExecutionPatch) => groups("PATCH", `/${id(groupId)}/settings`, body),
  memberSettings: (groupId: string, memberId: string, body: GroupExecutionPatch) =>
    groups("PATCH", `/${id(groupId)}/members/${id(memberId)}/settings`, body),
  post: (groupId: string, body: { text: string; mentions: string[]; targetMemberIds: string[] }) =>
    groups("POST", `/${id(groupId)}/messages`, { ...body, senderType: "human" }),
};
