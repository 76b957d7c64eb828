// A card opened by link ("/messages?card="): any web page can make such a link, so an app
// invitation or share is only accepted and its app only opened after the user confirmed it,
// naming the sender and the app.
import { authClient } from "../../foundation/auth/authClient";

export interface LinkedCard {
  id: string;
  type: string;
  senderId: string;
  senderName: string;
  appId: string | null;
  appName: string;
  expired: boolean;
  payload: Record<string, unknown>;
}

const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : typeof value === "number" ? String(value) : "");
const APP_CARD_TYPES = new Set(["app_invite", "app_share"]);

/** The card's fields the link handling needs, whatever spelling the account service used. */
export function readLinkedCard(answer: unknown, now = Date.now()): LinkedCard | null {
  const record = (answer && typeof answer === "object" ? ((answer as { data?: unknown }).data ?? answer) : null) as Record<string, unknown> | null;
  if (!record) return null;
  const id = text(record.id);
  if (!id) return null;
  const payload = (record.payload && typeof record.payload === "object" ? record.payload : {}) as Record<string, unknown>;
  const expiresAt = text(record.expires_at ?? record.expiresAt);
  const expiry = expiresAt ? Date.parse(expiresAt) : NaN;
  const sender = (record.sender && typeof record.sender === "object" ? record.sender : {}) as Record<string, unknown>;
  return {
    id,
    type: text(record.type ?? record.card_type),
    senderId: text(record.sender_id ?? record.from_user_id ?? sender.user_id),
    senderName: text(record.sender_nickname ?? sender.nickname) || text(record.sender_id ?? record.from_user_id ?? sender.user_id),
    appId: text(payload.appId ?? payload.app_id) || null,
    appName: text(payload.appName ?? payload.app_name) || text(payload.appId ?? payload.app_id),
    expired: record.status === "expired" || (Number.isFinite(expiry) && expiry <= now),
    payload,
  };
}

export const isAppCard = (card: LinkedCard) => APP_CARD_TYPES.has(card.type) && card.appId !== null;

export async function fetchLinkedCard(id: string): Promise<LinkedCard> {
  const card = readLinkedCard(await authClient.getCard(id));
  if (!card) throw new Error("card_invalid");
  return card;
}
