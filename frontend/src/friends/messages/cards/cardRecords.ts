// The account service's cards as the card pages show them: one shape whatever spelling the
// service used, the preview of a conversation's last card, the action a card offers and the
// sentence for a card API failure.
import { pickerFriendName, pickerFriendOf, type PickerFriend } from "../../account/pickerFriends";
import { itemsOf } from "../../workspace/records";

export type CardAction = "save" | "join" | "viewApp" | "viewSession";

export interface CardView {
  id: string;
  type: string;
  senderId: string;
  status: string;
  text: string;
  createdAt: string;
  expired: boolean;
  payload: Record<string, unknown>;
}

export interface CardConversationRow {
  peer: PickerFriend;
  updatedAt: string;
  lastCard: CardView | null;
  unread: number;
}

type Fields = Record<string, unknown>;
const text = (value: unknown) => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");
const record = (value: unknown): Fields => (value && typeof value === "object" && !Array.isArray(value) ? (value as Fields) : {});
const first = (fields: Fields, ...names: string[]) => names.map((name) => text(fields[name])).find((value) => value !== "") ?? "";

/** The card types this page knows a text for; others show as a plain card. */
export const CARD_TYPES = ["text", "file", "app_invite", "app_share", "agent_share", "contact"] as const;
const ACTIONS: Record<string, CardAction> = { file: "save", app_invite: "join", app_share: "viewApp", agent_share: "viewSession" };

export function readCard(value: unknown, now = Date.now()): CardView | null {
  const fields = record(value);
  const id = text(fields.id);
  if (!id) return null;
  const expiry = Date.parse(first(fields, "expires_at", "expiresAt"));
  const status = first(fields, "status");
  return {
    id,
    type: first(fields, "type", "card_type"),
    senderId: first(fields, "sender_id", "from_user_id") || text(record(fields.sender).user_id),
    status,
    text: first(fields, "text", "content", "message"),
    createdAt: first(fields, "created_at", "createdAt"),
    expired: status === "expired" || (Number.isFinite(expiry) && expiry <= now && status !== "accepted" && status !== "declined"),
    payload: record(fields.payload),
  };
}

export const readCards = (answer: unknown, now = Date.now()) =>
  itemsOf<unknown>(answer)
    .map((item) => readCard(item, now))
    .filter((card): card is CardView => card !== null);

export function readCardConversations(answer: unknown, now = Date.now()): CardConversationRow[] {
  return itemsOf<unknown>(answer).flatMap((item) => {
    const fields = record(item);
    const peerFields = { ...fields, ...record(fields.peer) };
    const peer = pickerFriendOf({ ...peerFields, userId: first(peerFields, "peer_id", "peerId", "user_id", "userId") });
    if (!peer) return [];
    const unread = Number(fields.unread_count ?? fields.unreadCount ?? 0);
    return [{ peer, updatedAt: first(fields, "updated_at", "updatedAt"), lastCard: readCard(fields.last_card ?? fields.lastCard, now), unread: Number.isFinite(unread) ? unread : 0 }];
  });
}

export const peerName = pickerFriendName;

export const cardTypeKey = (type: string) => `card.type.${(CARD_TYPES as readonly string[]).includes(type) ? type : "other"}`;

/** What a card says besides its type: its text, else the file, app or contact it carries. */
export function cardSummary(card: CardView): string {
  const p = card.payload;
  return card.text || first(p, "fileName", "file_name", "name") || first(p, "appName", "app_name") || first(p, "nickname", "title", "sessionTitle", "session_title");
}

/** "[type]summary", the line a conversation row shows for its last card. */
export const cardPreview = (card: CardView, typeText: string) => `[${typeText}]${cardSummary(card)}`;

export const cardAction = (card: CardView): CardAction | null => ACTIONS[card.type] ?? null;

/** The web address a file or agent-share card opens (checked before it is opened). */
export const cardLink = (card: CardView) => first(card.payload, "url", "link", "downloadUrl", "download_url", "shareUrl", "share_url");

export const cardAppId = (card: CardView) => first(card.payload, "appId", "app_id");

/** The contact card's person, when the card carries one. */
export function cardContact(card: CardView): { name: string; handle: string; userId: string } | null {
  if (card.type !== "contact") return null;
  const p = card.payload;
  const userId = first(p, "user_id", "userId");
  const handle = first(p, "zuvi_id", "zuviId");
  return { name: first(p, "nickname", "name") || handle || userId, handle, userId };
}

/** Incoming cards that were answered, and every outgoing card, show their status. */
export function cardStatusShown(card: CardView, incoming: boolean): boolean {
  if (!card.status) return false;
  return !incoming || ["accepted", "declined", "dismissed"].includes(card.status);
}

export const canDecline = (card: CardView, incoming: boolean) => incoming && card.type === "app_invite" && !card.expired && (card.status === "delivered" || card.status === "read" || card.status === "");

/** The sentence for a failed card request, by the account service's error code. */
export function cardSendErrorKey(code: string): string {
  switch (code) {
    case "card_not_friend":
      return "messages.sendError.cardNotFriend";
    case "cards_from_friends_only":
      return "messages.sendError.cardsFromFriendsOnly";
    case "stranger_card_limit":
      return "messages.sendError.strangerCardLimit";
    case "card_payload_invalid":
      return "messages.sendError.payloadInvalid";
    default:
      return "messages.sendError.generic";
  }
}
