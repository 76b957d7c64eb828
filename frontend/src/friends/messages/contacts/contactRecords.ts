// The friends bridge's requests, invitations and blocked accounts as the contacts tabs show them,
// with the rules that decide what a row offers.
import { pickerFriendName, pickerFriendOf } from "../../account/pickerFriends";
import { INVITE_LINK_PREFIX } from "../../protocol/grammars";
import { inviteState, type InviteRecord } from "../messageRules";

export type RequestDirection = "incoming" | "outgoing";
type Fields = Record<string, unknown>;

const text = (value: unknown) => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");
const first = (fields: Fields, ...names: string[]) => names.map((name) => text(fields[name])).find((value) => value !== "") ?? "";
const time = (value: string) => (value ? Date.parse(value) : NaN);

export interface FriendRequestView {
  id: string;
  direction: RequestDirection;
  peerId: string;
  peerName: string;
  peerHandle: string;
  status: string;
  createdAt: string;
  expiresAt: string;
}

/** One request; the other party is the requester of a received one and the recipient of a sent one. */
export function readFriendRequest(fields: Fields, direction: RequestDirection): FriendRequestView | null {
  const id = first(fields, "id");
  if (!id) return null;
  const side = direction === "incoming" ? "requester" : "recipient";
  const peerId = first(fields, `${side}Id`, `${side}_id`);
  const peerHandle = first(fields, `${side}ZuviId`, `${side}_zuvi_id`);
  return {
    id,
    direction,
    peerId,
    peerName: first(fields, `${side}Name`, `${side}_name`, `${side}Nickname`) || peerHandle || peerId,
    peerHandle,
    status: first(fields, "status") || "pending",
    createdAt: first(fields, "createdAt", "created_at"),
    expiresAt: first(fields, "expiresAt", "expires_at"),
  };
}

const REQUEST_STATES = ["pending", "accepted", "declined", "withdrawn", "expired"] as const;
export type RequestState = (typeof REQUEST_STATES)[number];

/** The status text key; a pending request past its expiry reads as expired. */
export function requestState(request: FriendRequestView, now = Date.now()): RequestState {
  const expiry = time(request.expiresAt);
  if (request.status === "pending" && Number.isFinite(expiry) && expiry <= now) return "expired";
  return (REQUEST_STATES as readonly string[]).includes(request.status) ? (request.status as RequestState) : "pending";
}

export function requestActions(request: FriendRequestView, now = Date.now()): ("accept" | "decline" | "withdraw")[] {
  if (requestState(request, now) !== "pending") return [];
  return request.direction === "incoming" ? ["decline", "accept"] : ["withdraw"];
}

export interface InviteView extends InviteRecord {
  id: string;
  createdAt: string;
}

export function readInvite(fields: Fields): InviteView | null {
  const id = first(fields, "id");
  if (!id) return null;
  const claimedBy = first(fields, "claimedBy", "claimed_by");
  return {
    id,
    revoked: fields.revoked === true || first(fields, "status") === "revoked",
    claimedBy: claimedBy || null,
    expiresAt: first(fields, "expiresAt", "expires_at") || null,
    createdAt: first(fields, "createdAt", "created_at"),
  };
}

export const inviteRevocable = (invite: InviteView, now = Date.now()) => inviteState(invite, now) === "activeInvite";

export interface BlockedView {
  userId: string;
  name: string;
}

export function readBlocked(fields: Fields): BlockedView | null {
  const person = pickerFriendOf(fields);
  return person ? { userId: person.userId, name: pickerFriendName(person) } : null;
}

/** The link the invitation card's QR code and copy button carry. */
export const inviteLinkOf = (token: string) => INVITE_LINK_PREFIX + encodeURIComponent(token.trim());
