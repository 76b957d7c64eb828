// Friend targets: an account, optionally one of its devices and a workspace on that device, and
// the label the mention shows. Invalid parts are refused so that a bad target is never written.

export interface FriendTarget {
  accountId: string;
  deviceId?: string;
  workspaceId?: string;
  label: string;
}

const ACCOUNT_ID = /^[1-9]\d{0,18}$/;
const SEGMENT_ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$/;
const CONTROL_OR_FORMAT = /[\p{Cc}\p{Cf}]/u;

export class FriendTargetError extends Error {
  constructor(readonly code: "invalid_friend_target" | "invalid_friend_label") {
    super(code);
    this.name = "FriendTargetError";
  }
}

export function isValidFriendLabel(label: unknown): label is string {
  return typeof label === "string" && label.trim() !== "" && label.length <= 512 && !CONTROL_OR_FORMAT.test(label);
}

/** A checked copy of the target; throws "invalid_friend_target" or "invalid_friend_label". */
export function friendTarget(fields: { accountId: unknown; deviceId?: unknown; workspaceId?: unknown; label: unknown }): FriendTarget {
  const { accountId, deviceId, workspaceId, label } = fields;
  if (typeof accountId !== "string" || !ACCOUNT_ID.test(accountId)) throw new FriendTargetError("invalid_friend_target");
  if (deviceId !== undefined && (typeof deviceId !== "string" || !SEGMENT_ID.test(deviceId))) throw new FriendTargetError("invalid_friend_target");
  if (workspaceId !== undefined && (deviceId === undefined || typeof workspaceId !== "string" || !SEGMENT_ID.test(workspaceId))) {
    throw new FriendTargetError("invalid_friend_target");
  }
  if (!isValidFriendLabel(label)) throw new FriendTargetError("invalid_friend_label");
  return {
    accountId,
    ...(deviceId !== undefined ? { deviceId: deviceId as string } : {}),
    ...(workspaceId !== undefined ? { workspaceId: workspaceId as string } : {}),
    label,
  };
}

export function friendTargetPath(target: Pick<FriendTarget, "accountId" | "deviceId" | "workspaceId">): string {
  return [target.accountId, target.deviceId, target.workspaceId].filter((part) => part !== undefined).join("/");
}

export const sameFriendTarget = (a: FriendTarget, b: FriendTarget) => friendTargetPath(a) === friendTargetPath(b);
