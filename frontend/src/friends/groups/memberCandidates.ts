// Who can be put into a group: the user's own devices (as agents), each friend (as a person) and
// each friend's devices (as agents). Display names carry the owner before " · " so a default
// group name can take the person's part.
import type { Friend, FriendDevice } from "../workspace/records";
import type { NewGroupMember } from "./groupsApi";
import { GROUP_TEXT } from "./groupTexts";

export interface MemberCandidate extends NewGroupMember {
  /** Stable key of the entry: account, device and member type. */
  key: string;
  /** For the user's own devices, "本机 Agent" or "我的设备 Agent". */
  tag?: string;
}

export interface CandidateSources {
  account: string;
  ownDevices: readonly FriendDevice[];
  friends: readonly Friend[];
  devices: Readonly<Record<string, readonly FriendDevice[]>>;
  friendName(friend: Friend): string;
  deviceName(device: FriendDevice): string;
}

const keyOf = (entry: NewGroupMember) => `${entry.accountId}/${entry.deviceId ?? ""}/${entry.memberType}`;

/** The dialog's candidates in order: own devices, then each friend followed by their devices. */
export function memberCandidates(sources: CandidateSources): MemberCandidate[] {
  const candidates: MemberCandidate[] = [];
  const taken = new Map<string, number>();
  const unique = (name: string) => {
    const seen = (taken.get(name) ?? 0) + 1;
    taken.set(name, seen);
    return seen === 1 ? name : `${name} (${seen})`;
  };
  for (const device of sources.ownDevices) {
    if (device.revoked) continue;
    const tag = device.local ? GROUP_TEXT.localAgent : GROUP_TEXT.ownDeviceAgent;
    const entry: NewGroupMember = { accountId: sources.account, deviceId: device.deviceId, memberType: "agent", displayName: unique(sources.deviceName(device).trim() || tag) };
    candidates.push({ ...entry, key: keyOf(entry), tag });
  }
  for (const friend of sources.friends) {
    const person = sources.friendName(friend);
    const human: NewGroupMember = { accountId: friend.userId, memberType: "human", displayName: person };
    candidates.push({ ...human, key: keyOf(human) });
    for (const device of sources.devices[friend.userId] ?? []) {
      if (device.revoked) continue;
      const agent: NewGroupMember = { accountId: friend.userId, deviceId: device.deviceId, memberType: "agent", displayName: unique(`${person} · ${sources.deviceName(device)}`) };
      candidates.push({ ...agent, key: keyOf(agent) });
    }
  }
  return candidates;
}

/** The entry the create and add endpoints take: the device only for agents. */
export function newMemberEntry(candidate: MemberCandidate): NewGroupMember {
  const { accountId, memberType, displayName } = candidate;
  return memberType === "agent" ? { accountId, deviceId: candidate.deviceId, memberType, displayName } : { accountId, memberType, displayName };
}
