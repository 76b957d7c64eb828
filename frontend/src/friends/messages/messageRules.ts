// Small rules of the messages page: where a route leads, the device-text idempotency key, the
// recovery code check and an invitation's state.

export type MessagesRoute =
  | { kind: "forward"; peerId: string | null }
  | { kind: "card"; cardId: string; rest: string }
  | { kind: "legacy"; peerId: string }
  | { kind: "peerTexts"; peerId: string }
  | { kind: "tabs"; tab: "notifications" | "messages" };

function parseMessagesPath(path: string): { peerId: string | null; query: URLSearchParams } {
  const [pathname, search = ""] = path.split("?", 2) as [string, string | undefined];
  const match = /\/messages(?:\/([^/]+))?\/?$/.exec(pathname);
  return { peerId: match?.[1] ? decodeURIComponent(match[1]) : null, query: new URLSearchParams(search) };
}

/** What opening "/messages/:peerId?" with a query does (the router's base may lead the path).
 * `rest` is the address within the router without the card. */
export function messagesRoute(path: string): MessagesRoute {
  const { peerId, query } = parseMessagesPath(path);
  const cardId = query.get("card");
  if (cardId !== null) {
    query.delete("card");
    const left = query.toString();
    const page = peerId ? `/messages/${encodeURIComponent(peerId)}` : "/messages";
    return { kind: "card", cardId, rest: page + (left ? `?${left}` : "") };
  }
  if (query.get("legacy") !== "1") return { kind: "forward", peerId };
  if (peerId) return { kind: "legacy", peerId };
  return { kind: "tabs", tab: query.get("tab") === "notifications" ? "notifications" : "messages" };
}

export type MessagesTab = "notifications" | "ownDevices" | "history" | "messages" | "friends" | "add";

/** What the page shows for an address: a peer's legacy card conversation, a peer's device texts,
 * or the tab view opened on `tab`. */
export function messagesView(path: string): { peerId: string | null; legacy: boolean; tab: MessagesTab } {
  const { peerId, query } = parseMessagesPath(path);
  return {
    peerId,
    legacy: query.get("legacy") === "1",
    tab: query.get("tab") === "notifications" ? "notifications" : "messages",
  };
}

export interface TextDestination {
  to: string;
  text: string;
  replyTo: string | null;
}

/** Keeps one idempotency key while the destination, text and reply stay the same, so a retried
 * send is not delivered twice; any change starts a new key. */
export function createSendKeys(newKey: () => string = () => crypto.randomUUID()) {
  let last: { signature: string; key: string } | null = null;
  return {
    keyFor(destination: TextDestination): string {
      const signature = JSON.stringify([destination.to, destination.text, destination.replyTo]);
      if (last?.signature !== signature) last = { signature, key: newKey() };
      return last.key;
    },
    /** After a delivered send the next one, even of the same text, is a new message. */
    forget(): void {
      last = null;
    },
  };
}

/** An SMS recovery code is exactly `codeLength` digits. */
export function recoveryCodeValid(code: string, codeLength: number): boolean {
  return new RegExp(`^\\d{${Math.max(1, Math.floor(codeLength))}}$`).test(code.trim());
}

export interface InviteRecord {
  revoked?: boolean;
  claimedBy?: string | null;
  expiresAt?: string | number | null;
}

/** "0" is the service's "nobody" claimant. */
export function inviteState(invite: InviteRecord, now = Date.now()): "revoked" | "claimed" | "expired" | "activeInvite" {
  if (invite.revoked) return "revoked";
  if (invite.claimedBy && invite.claimedBy !== "0") return "claimed";
  const expiry = typeof invite.expiresAt === "number" ? invite.expiresAt : invite.expiresAt ? Date.parse(invite.expiresAt) : NaN;
  if (Number.isFinite(expiry) && expiry <= now) return "expired";
  return "activeInvite";
}
