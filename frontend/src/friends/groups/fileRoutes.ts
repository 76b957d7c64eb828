// Where a group's files go: each member account gets one copy, over a device that takes
// attachments when there is one, else over the person route of its account; the user's other
// devices each get theirs. With nobody to send to, the files go to the user's own reception.
import type { FriendDevice } from "../workspace/records";
import type { GroupMember } from "./groupRecords";

export interface FileRoute {
  /** The reception target: "account/device", an account id, or "self". */
  to: string;
  kind: "device" | "person" | "self";
  account: string | null;
}

export const SELF_ROUTE: FileRoute = { to: "self", kind: "self", account: null };

const offersAttachments = (device: FriendDevice | undefined) => Boolean(device && !device.revoked && device.attachments);

/** The routes in sending order; none of the members' accounts is served twice. */
export function groupFileRoutes(
  members: readonly GroupMember[],
  account: string,
  localDeviceId: string | null,
  devicesOf: (accountId: string) => readonly FriendDevice[],
): FileRoute[] {
  const active = members.filter((member) => member.status === "active");
  const routes: FileRoute[] = [];
  const taken = new Set<string>();
  const add = (route: FileRoute) => {
    if (taken.has(route.to)) return;
    taken.add(route.to);
    routes.push(route);
  };
  for (const member of active) {
    if (member.accountId === account && member.deviceId !== "" && member.deviceId !== localDeviceId) {
      add({ to: `${account}/${member.deviceId}`, kind: "device", account });
    }
  }
  const others = [...new Set(active.map((member) => member.accountId).filter((id) => id !== "" && id !== account))];
  const routed = new Set<string>();
  for (const member of active) {
    if (member.accountId === account || member.deviceId === "" || routed.has(member.accountId)) continue;
    const device = devicesOf(member.accountId).find((item) => item.deviceId === member.deviceId);
    if (!offersAttachments(device)) continue;
    add({ to: `${member.accountId}/${member.deviceId}`, kind: "device", account: member.accountId });
    routed.add(member.accountId);
  }
  for (const other of others) {
    if (routed.has(other)) continue;
    const device = devicesOf(other).find(offersAttachments);
    if (device) {
      add({ to: `${other}/${device.deviceId}`, kind: "device", account: other });
      routed.add(other);
    }
  }
  for (const other of others) if (!routed.has(other)) add({ to: other, kind: "person", account: other });
  return routes.length > 0 ? routes : [SELF_ROUTE];
}

/** The accounts of other members whose device lists must be known before routing. */
export function accountsToLoad(members: readonly GroupMember[], account: string, known: (accountId: string) => boolean): string[] {
  return [...new Set(members.filter((m) => m.status === "active" && m.accountId !== "" && m.accountId !== account).map((m) => m.accountId))].filter((id) => !known(id));
}
