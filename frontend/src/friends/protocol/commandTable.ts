// The operations of the daemon's friends command endpoint and the parameters each accepts.

export type FriendCommandParam =
  | "purpose" | "target" | "id" | "x" | "phone" | "humanProof" | "cursor" | "limit" | "zuviId" | "peer"
  | "invite" | "name" | "direction" | "unread" | "through" | "device" | "to" | "text" | "idempotencyKey"
  | "sourceSessionId" | "request" | "before" | "after" | "around" | "conversation" | "throughSeq";

export const friendCommandParams = Object.freeze({
  "human.begin": ["purpose", "target"],
  "human.verify": ["purpose", "target", "id", "x"],
  "invite.phone": ["phone", "humanProof"],
  list: ["cursor", "limit"],
  search: ["zuviId", "phone", "cursor", "limit"],
  show: ["peer"],
  add: ["invite"],
  remove: ["peer"],
  remark: ["peer", "name"],
  block: ["peer"],
  unblock: ["peer"],
  "blocked.list": ["cursor", "limit"],
  "requests.list": ["direction", "cursor", "limit"],
  "requests.accept": ["id"],
  "requests.decline": ["id"],
  "requests.withdraw": ["id"],
  "invite.create": [],
  "invite.list": ["cursor", "limit"],
  "invite.revoke": ["id"],
  "notifications.list": ["cursor", "limit", "unread"],
  "notifications.unread-count": [],
  "notifications.read": ["id"],
  "notifications.read-all": ["through"],
  "devices.list": ["peer"],
  "devices.register": [],
  "devices.revoke": ["device"],
  send: ["to", "text", "idempotencyKey", "sourceSessionId"],
  reply: ["request", "text", "idempotencyKey", "sourceSessionId"],
  status: ["request"],
  "inbox.list": ["limit"],
  "outbox.list": ["limit"],
  sync: [],
  doctor: [],
  "permissions.show": [],
  "conversations.list": ["before", "limit"],
  "messages.list": ["conversation", "before", "after", "around", "limit"],
  "messages.read": ["conversation", "throughSeq"],
  "messages.read-all": ["throughSeq", "through"],
  "events.sync": ["cursor"],
} as const satisfies Record<string, readonly FriendCommandParam[]>);

export type FriendOperation = keyof typeof friendCommandParams;

export function isFriendOperation(value: unknown): value is FriendOperation {
  return typeof value === "string" && Object.hasOwn(friendCommandParams, value);
}

/** Parameters that every operation accepting them requires (`peer` of `devices.list` excepted). */
export const ALWAYS_REQUIRED_PARAMS: ReadonlySet<FriendCommandParam> = new Set([
  "peer", "id", "invite", "name", "through", "device", "to", "text", "request", "conversation", "throughSeq",
]);

/** Operations whose `cursor` is an event cursor or an account id; every other cursor is a UUID. */
export const EVENT_CURSOR_OPERATIONS: ReadonlySet<FriendOperation> = new Set(["notifications.list", "events.sync"]);
export const ACCOUNT_CURSOR_OPERATIONS: ReadonlySet<FriendOperation> = new Set(["list", "search", "blocked.list"]);
