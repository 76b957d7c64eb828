// The records the friends workspace reads from the daemon, and the merges that keep an unchanged
// item's identity across reloads (so lists redraw only what changed).
import { isPlainRecord } from "../protocol";

export interface FriendMessage {
  seq: number;
  conversation: string;
  peer?: string;
  direction?: "in" | "out" | "event";
  kind?: string;
  requestId?: string;
  clientRequestKey?: string;
  text?: string;
  createdAt?: string | number;
  read?: boolean;
  peerRead?: boolean;
  expiredContent?: boolean;
  eventId?: string;
  eventKind?: string;
  entityId?: string;
  state?: string;
  replyTo?: string;
  targetSessionId?: string;
  deliveryStatus?: { status?: string; error?: string; updatedAt?: unknown };
  routing?: Record<string, unknown>;
  agent?: Record<string, unknown>;
  device?: { accountId?: string; deviceId?: string };
  attachments?: Array<{ id?: string; name?: string; kind?: string; mime?: string; size?: number; sha256?: string }>;
  attachmentStates?: Record<string, { state?: string; receivedBytes?: number; error?: string }>;
}

export interface FriendConversation extends FriendMessage {
  unread: number;
  /** Set on the overlay rows a pending incoming friend request adds. */
  pendingRequest?: boolean;
}

export interface Friend {
  userId: string;
  nickname?: string;
  remark?: string;
  avatar?: string;
  zuviId?: string;
}

export interface FriendRequestItem {
  id: string;
  requesterId: string;
  recipientId: string;
  requesterName?: string;
  requesterZuviId?: string;
  status: string;
  createdAt?: string | number;
}

export interface FriendDevice {
  deviceId: string;
  name?: string;
  local?: boolean;
  revoked?: boolean;
  canShare?: boolean;
  validUntil?: string | number | null;
  shares?: Array<{ peer: string; localConfirmed?: boolean; revoked?: boolean; validUntil?: string | number | null }>;
  reception?: { capability?: string };
  attachments?: { maxFileBytes?: number };
}

/** The `items` of an answer that are records; anything else reads as none. */
export function itemsOf<T>(answer: unknown, key = "items"): T[] {
  if (!isPlainRecord(answer)) return [];
  const items = answer[key];
  return Array.isArray(items) ? (items.filter(isPlainRecord) as T[]) : [];
}

export function textField(answer: unknown, key: string): string | null {
  if (!isPlainRecord(answer)) return null;
  const value = answer[key];
  return typeof value === "string" && value !== "" ? value : null;
}

export function numberField(answer: unknown, key: string): number | null {
  if (!isPlainRecord(answer)) return null;
  const value = answer[key];
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** Account ids are decimal texts beyond 2^53: compared as big integers, never as numbers. */
export function accountIdBelow(id: string, cursor: string): boolean {
  try {
    return BigInt(id) < BigInt(cursor);
  } catch {
    return false;
  }
}

/** A page of friends over the ones loaded before: the page first, then older ones below its cursor. */
export function mergeFriendPage(loaded: readonly Friend[], page: readonly Friend[], nextCursor: string | null): Friend[] {
  const byId = new Map(loaded.map((friend) => [friend.userId, friend]));
  const pageIds = new Set(page.map((friend) => friend.userId));
  const kept = nextCursor === null ? [] : loaded.filter((friend) => !pageIds.has(friend.userId) && accountIdBelow(friend.userId, nextCursor));
  return [...page.map((friend) => keepIdentity(byId.get(friend.userId), friend)), ...kept];
}

/** A conversations page over the loaded ones: the page, then loaded ones below `nextBefore` it lacks. */
export function mergeConversationPage(loaded: readonly FriendConversation[], page: readonly FriendConversation[], nextBefore: number | null): FriendConversation[] {
  const byId = new Map(loaded.map((item) => [item.conversation, item]));
  const pageIds = new Set(page.map((item) => item.conversation));
  const kept = nextBefore === null ? [] : loaded.filter((item) => !pageIds.has(item.conversation) && item.seq < nextBefore);
  return [...page.map((item) => keepIdentity(byId.get(item.conversation), item)), ...kept];
}


/** Equal JSON values (absent and null alike), compared in place: refreshing thousands of held
 * messages must not serialise each of them. */
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b || (a == null && b == null)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((item, index) => sameValue(item, other[index]));
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  let count = 0;
  for (const key in left) {
    if (left[key] === undefined) continue;
    if (!sameValue(left[key], right[key])) return false;
    count += 1;
  }
  for (const key in right) if (right[key] !== undefined) count -= 1;
  return count === 0;
}

function sameAttachments(a: FriendMessage["attachments"], b: FriendMessage["attachments"]): boolean {
  const left = a ?? [];
  const right = b ?? [];
  return left.length === right.length && left.every((x, i) => x.id === right[i]!.id && x.name === right[i]!.name && x.size === right[i]!.size && x.sha256 === right[i]!.sha256);
}

function sameAttachmentStates(a: FriendMessage["attachmentStates"], b: FriendMessage["attachmentStates"]): boolean {
  const left = Object.entries(a ?? {});
  const right = b ?? {};
  if (left.length !== Object.keys(right).length) return false;
  return left.every(([id, s]) => {
    const other = right[id];
    return other !== undefined && s?.state === other?.state && s?.receivedBytes === other?.receivedBytes && s?.error === other?.error;
  });
}

/** The earlier object when nothing the views read has changed, else the new one. */
export function keepIdentity<T extends object>(earlier: T | undefined, next: T): T {
  if (!earlier) return next;
  return sameMessage(earlier as ListItem, next as ListItem) && sameListFields(earlier as ListItem, next as ListItem) ? earlier : next;
}

type ListItem = FriendConversation & Partial<Friend>;

// Field by field with the names written out: a refresh compares thousands of held messages, and
// property reads by name stay fast where reads through a list of names do not.
function sameMessage(a: FriendMessage, b: FriendMessage): boolean {
  return (
    a.seq === b.seq && a.conversation === b.conversation && a.peer === b.peer && a.direction === b.direction && a.kind === b.kind &&
    a.requestId === b.requestId && a.clientRequestKey === b.clientRequestKey && a.text === b.text && a.createdAt === b.createdAt &&
    a.read === b.read && a.peerRead === b.peerRead && a.expiredContent === b.expiredContent && a.eventId === b.eventId &&
    a.eventKind === b.eventKind && a.entityId === b.entityId && a.state === b.state && a.replyTo === b.replyTo &&
    a.targetSessionId === b.targetSessionId && sameValue(a.deliveryStatus, b.deliveryStatus) && sameValue(a.routing, b.routing) &&
    sameValue(a.agent, b.agent) && sameValue(a.device, b.device) && sameAttachments(a.attachments, b.attachments) &&
    sameAttachmentStates(a.attachmentStates, b.attachmentStates)
  );
}

/** The fields of conversation summaries and friends beyond a message's. */
function sameListFields(a: ListItem, b: ListItem): boolean {
  return a.unread === b.unread && a.userId === b.userId && a.nickname === b.nickname && a.remark === b.remark && a.avatar === b.avatar && a.zuviId === b.zuviId;
}

/** The peer's account id of a conversation id ("person:<id>" or "device:<person>:<owner>:<device>"). */
export function conversationPeer(conversation: string): string | null {
  if (conversation.startsWith("person:")) return conversation.slice("person:".length) || null;
  const device = parseDeviceConversation(conversation);
  return device?.person ?? null;
}

export interface DeviceConversation {
  person: string;
  owner: string;
  deviceId: string;
}

export function parseDeviceConversation(conversation: string): DeviceConversation | null {
  if (!conversation.startsWith("device:")) return null;
  const [person, owner, ...rest] = conversation.slice("device:".length).split(":");
  const deviceId = rest.join(":");
  return person && owner && deviceId ? { person, owner, deviceId } : null;
}

export function timeOf(value: string | number | undefined | null): number {
  if (typeof value === "number") return value;
  if (typeof value === "string") {
    const parsed = Date.parse(value);
    return Number.isNaN(parsed) ? 0 : parsed;
  }
  return 0;
}
