// How the workspace shows its data: titles, delivery labels, previews, who may write, and the
// conversation list with its local overlays and order. Pure functions of a snapshot, so the
// controller's derived members and the tests share them.
import type { PendingRow } from "../pending";
import { readShareRequest, readShareResult } from "../sharing/shareMessages";
import type { FriendTextKey } from "../texts";
import {
  conversationPeer,
  parseDeviceConversation,
  timeOf,
  type Friend,
  type FriendConversation,
  type FriendDevice,
  type FriendMessage,
  type FriendRequestItem,
} from "./records";
import { isTransportText } from "../groups/attachmentTexts";

const DAY_MS = 86_400_000;

export interface WorkspaceView {
  accountId: string | null;
  friends: readonly Friend[];
  requests: readonly FriendRequestItem[];
  /** Display names remembered from events, by account id. */
  names: Readonly<Record<string, string>>;
  ownDevices: readonly FriendDevice[];
  /** Device lists of friends, by account id. */
  devices: Readonly<Record<string, readonly FriendDevice[]>>;
  meView: boolean;
}

export type Translate = (key: FriendTextKey) => string;

/** Whether a text carries group files device to device (shown as nothing, read silently). */
export function isGroupFileControlText(text: unknown): boolean {
  return typeof text === "string" && isTransportText(text);
}

export function deviceName(device: FriendDevice | undefined, t: Translate): string {
  const name = device?.name?.trim();
  return name ? name : t("device");
}

export function personName(view: WorkspaceView, id: string, t: Translate): string {
  const friend = view.friends.find((f) => f.userId === id);
  const fromFriend = friend?.remark?.trim() || friend?.nickname?.trim() || friend?.zuviId?.trim();
  if (fromFriend) return fromFriend;
  const request = view.requests.find((r) => r.requesterId === id);
  const fromRequest = request?.requesterName?.trim() || request?.requesterZuviId?.trim();
  return fromRequest || view.names[id] || t("friend");
}

export function titleFor(view: WorkspaceView, conversation: string, t: Translate): string {
  const device = parseDeviceConversation(conversation);
  if (!device) return personName(view, conversationPeer(conversation) ?? "", t);
  const me = view.accountId;
  if (device.owner === me) {
    const own = view.ownDevices.find((d) => d.deviceId === device.deviceId);
    if (device.person === me) return view.meView ? deviceName(own, t) : t("me");
    return `${personName(view, device.person, t)} → ${deviceName(own, t)}`;
  }
  const theirs = view.devices[device.owner]?.find((d) => d.deviceId === device.deviceId);
  return `${personName(view, device.person, t)} · ${deviceName(theirs, t)}`;
}

export type DeliveryTone = "failed" | "queued" | "read" | "delivered" | "pending";

export function messageDelivery(message: FriendMessage): { key: FriendTextKey; tone: DeliveryTone } {
  switch (message.deliveryStatus?.status) {
    case "deleted":
      return { key: "sessionDeleted", tone: "failed" };
    case "paused":
      return { key: "sessionUserStopped", tone: "queued" };
    case "error":
      return { key: "rejected", tone: "failed" };
  }
  if (message.peerRead) return { key: "readByPeer", tone: "read" };
  switch (message.state) {
    case "delivered":
      return { key: "delivered", tone: "delivered" };
    case "partial":
      return { key: "partial", tone: "delivered" };
    case "queued":
      return { key: "queued", tone: "queued" };
    case "rejected":
    case "revoked":
      return { key: "rejected", tone: "failed" };
    case "expired":
      return { key: "expired", tone: "failed" };
    default:
      return { key: "pending", tone: "pending" };
  }
}

/** The one-line preview of a message; `notification` turns an event kind into its line. */
export function preview(message: FriendMessage, t: Translate, notification: (kind: string) => string): string {
  if (message.direction === "event" || message.kind === "event") return notification(message.eventKind ?? "");
  if (isGroupFileControlText(message.text)) return "";
  // A "device.request" is an ordinary message to a device; only the structured text asks for a device.
  if (readShareRequest(message.text)) return `[${t("requestDevice")}]`;
  const shareResult = readShareResult(message.text);
  if (shareResult) return `[${t(shareResult.state === "denied" ? "deviceRequestDenied" : "deviceRequestApproved")}]`;
  if (message.kind === "device.request.result") {
    return `[${t(message.state === "rejected" ? "deviceRequestDenied" : "deviceRequestApproved")}]`;
  }
  return message.text ?? t("contentExpired");
}

function stillValid(validUntil: string | number | null | undefined, now: number): boolean {
  if (validUntil === null || validUntil === undefined) return true;
  return timeOf(validUntil) > now;
}

/** Whether the user may write to `conversation` now; `messages` are the open thread's. */
export function canSend(
  view: WorkspaceView & { ready: boolean },
  conversation: string | null,
  messages: readonly FriendMessage[],
  now = Date.now(),
): boolean {
  if (!view.ready || !conversation || !view.accountId) return false;
  const peer = conversationPeer(conversation);
  const me = view.accountId;
  if (!peer || (peer !== me && !view.friends.some((f) => f.userId === peer))) return false;
  const device = parseDeviceConversation(conversation);
  if (!device) return true;
  if (device.owner === me && device.person === me) {
    const own = view.ownDevices.find((d) => d.deviceId === device.deviceId);
    return Boolean(own && !own.revoked);
  }
  if (device.owner === me) {
    const recent = messages.some((m) => m.direction === "in" && m.kind === "device.text" && now - timeOf(m.createdAt) <= DAY_MS);
    const local = view.ownDevices.find((d) => d.local && d.deviceId === device.deviceId);
    const share = local?.shares?.find((s) => s.peer === device.person);
    return recent && Boolean(share?.localConfirmed && !share.revoked && stillValid(share.validUntil, now));
  }
  const theirs = view.devices[device.owner]?.find((d) => d.deviceId === device.deviceId);
  return Boolean(theirs && theirs.validUntil !== null && theirs.validUntil !== undefined && timeOf(theirs.validUntil) > now);
}

const PHASE_KEY: Partial<Record<PendingRow["phase"], FriendTextKey>> = {
  saving: "localSaving",
  queued: "localSending",
  sending: "localSending",
  failed: "localSendFailed",
};

export interface ListRow {
  conversation: FriendConversation;
  title: string;
  preview: string;
  time: number;
  pinned: boolean;
}

export interface ListInput {
  view: WorkspaceView;
  conversations: readonly FriendConversation[];
  pendingRows: readonly PendingRow[];
  pinned: Readonly<Record<string, boolean>>;
  viewAs: "me" | "device";
  search: string;
  t: Translate;
  notification: (kind: string) => string;
}

/** The pending incoming requests addressed to the user as person threads with one unread. */
function requestRows(view: WorkspaceView, existing: ReadonlyMap<string, FriendConversation>): FriendConversation[] {
  const rows: FriendConversation[] = [];
  for (const request of view.requests) {
    if (request.status !== "pending" || request.recipientId !== view.accountId) continue;
    const id = `person:${request.requesterId}`;
    const base = existing.get(id);
    const created = timeOf(request.createdAt);
    const at = base && timeOf(base.createdAt) >= created ? base.createdAt : request.createdAt;
    rows.push({
      ...(base ?? { seq: 0, conversation: id, peer: request.requesterId }),
      direction: "event",
      kind: "event",
      eventKind: "friend.request.received",
      createdAt: at,
      unread: Math.max(1, base?.unread ?? 0),
      pendingRequest: true,
    });
  }
  return rows;
}

/** The conversation list as shown: overlays, `viewAs`, search, then request / pinned / newest order. */
export function conversationRows(input: ListInput): ListRow[] {
  const { view, t } = input;
  const byId = new Map(input.conversations.map((c) => [c.conversation, c]));
  for (const row of requestRows(view, byId)) byId.set(row.conversation, row);
  const newestPending = new Map<string, PendingRow>();
  for (const row of input.pendingRows) {
    const held = newestPending.get(row.conversation);
    if (!held || row.createdAt >= held.createdAt) newestPending.set(row.conversation, row);
  }
  const search = input.search.trim().toLowerCase();
  const rows: ListRow[] = [];
  for (const conversation of byId.values()) {
    if (input.viewAs === "device" && !conversation.conversation.startsWith("device:")) continue;
    const title = titleFor(view, conversation.conversation, t);
    if (search && !title.toLowerCase().includes(search)) continue;
    let text = preview(conversation, t, input.notification);
    let time = timeOf(conversation.createdAt);
    const local = newestPending.get(conversation.conversation);
    if (local && local.createdAt > time && !conversation.pendingRequest) {
      const phase = PHASE_KEY[local.phase];
      text = phase ? `${t(phase)} ${local.text}` : local.text;
      time = local.createdAt;
    }
    rows.push({ conversation, title, preview: text, time, pinned: Boolean(input.pinned[conversation.conversation]) });
  }
  const rank = (row: ListRow) => (row.conversation.pendingRequest ? 0 : row.pinned ? 1 : 2);
  return rows.sort((a, b) => rank(a) - rank(b) || b.time - a.time);
}

/**
 * Why the composer cannot send to `conversation`, or null: a pending friend request, a peer who is
 * no longer a friend, or a visited own device without a recent incoming message to answer.
 */
export function sendBlocker(
  view: WorkspaceView & { ready: boolean },
  conversation: string | null,
  messages: readonly FriendMessage[],
  pendingRequest: (conversation: string) => boolean,
  now = Date.now(),
): FriendTextKey | null {
  if (!view.ready || !conversation || !view.accountId || canSend(view, conversation, messages, now)) return null;
  if (pendingRequest(conversation)) return "confirmPendingHint";
  const peer = conversationPeer(conversation);
  if (peer && peer !== view.accountId && !view.friends.some((f) => f.userId === peer)) return "noLongerFriend";
  const device = parseDeviceConversation(conversation);
  if (device && device.owner === view.accountId && device.person !== view.accountId) {
    const recent = messages.some((m) => m.direction === "in" && m.kind === "device.text" && now - timeOf(m.createdAt) <= DAY_MS);
    if (!recent) return "missingReply";
  }
  return null;
}
