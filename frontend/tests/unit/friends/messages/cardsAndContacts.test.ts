import { describe, expect, it } from "vitest";
import { readAssistantApps } from "../../../../src/friends/account/assistantApps";
import { canDecline, cardPreview, cardSendErrorKey, cardStatusShown, readCard, readCardConversations } from "../../../../src/friends/messages/cards/cardRecords";
import { inviteLinkOf, readFriendRequest, readInvite, requestActions, requestState } from "../../../../src/friends/messages/contacts/contactRecords";
import { inviteState } from "../../../../src/friends/messages/messageRules";

const NOW = Date.parse("2026-12-17T12:00:00Z");

describe("cards", () => {
  it("reads a conversation row with the last card's preview and the peer's name rule", () => {
    const [row] = readCardConversations(
      { items: [{ peer_id: 77, nickname: "老王", zuvi_id: "laowang", updated_at: "2026-12-17T11:00:00Z", unread_count: 2, last_card: { id: "c", type: "file", payload: { file_name: "a.pdf" } } }, { nickname: "no id" }] },
      NOW,
    );
    expect(row).toMatchObject({ peer: { userId: "77", nickname: "老王" }, unread: 2 });
    expect(cardPreview(row!.lastCard!, "文件")).toBe("[文件]a.pdf");
    expect(readCardConversations({ items: [{ peer_id: 1 }] })[0]!.lastCard).toBeNull();
  });

  it.each([
    [{ status: "delivered", expires_at: "2026-12-17T11:59:59Z" }, true],
    [{ status: "accepted", expires_at: "2026-12-17T11:00:00Z" }, false],
    [{ status: "expired" }, true],
    [{ status: "delivered", expires_at: "2026-12-18T00:00:00Z" }, false],
  ])("a card %o is expired: %s", (fields, expired) => expect(readCard({ id: "c", type: "app_invite", ...fields }, NOW)!.expired).toBe(expired));

  it("offers decline only on an unanswered, unexpired incoming invitation; shows status on outgoing and answered cards", () => {
    const invite = readCard({ id: "c", type: "app_invite", status: "delivered" }, NOW)!;
    expect([canDecline(invite, true), canDecline(invite, false), canDecline({ ...invite, status: "accepted" }, true), canDecline({ ...invite, expired: true }, true)]).toEqual([true, false, false, false]);
    expect([cardStatusShown(invite, true), cardStatusShown(invite, false), cardStatusShown({ ...invite, status: "declined" }, true)]).toEqual([false, true, true]);
  });

  it.each([
    ["card_not_friend", "messages.sendError.cardNotFriend"],
    ["cards_from_friends_only", "messages.sendError.cardsFromFriendsOnly"],
    ["stranger_card_limit", "messages.sendError.strangerCardLimit"],
    ["card_payload_invalid", "messages.sendError.payloadInvalid"],
    ["blocked_by_user", "messages.sendError.generic"],
    ["", "messages.sendError.generic"],
  ])("card error %s shows %s", (code, key) => expect(cardSendErrorKey(code)).toBe(key));
});

describe("contacts", () => {
  it("takes the other party by direction and offers actions only while pending and unexpired", () => {
    const fields = { id: "q", requesterId: "30003", requesterName: "新朋友", recipientId: "10001", recipientZuviId: "me", status: "pending", expiresAt: "2026-12-18T00:00:00Z" };
    const incoming = readFriendRequest(fields, "incoming")!;
    const outgoing = readFriendRequest(fields, "outgoing")!;
    expect([incoming.peerName, outgoing.peerName]).toEqual(["新朋友", "me"]);
    expect(requestActions(incoming, NOW)).toEqual(["decline", "accept"]);
    expect(requestActions(outgoing, NOW)).toEqual(["withdraw"]);
    const lapsed = { ...incoming, expiresAt: "2026-12-01T00:00:00Z" };
    expect([requestState(lapsed, NOW), requestActions(lapsed, NOW)]).toEqual(["expired", []]);
    expect(requestActions({ ...incoming, status: "accepted" }, NOW)).toEqual([]);
  });

  it("reads an invitation claimed by nobody past its expiry as expired", () => {
    expect(inviteState(readInvite({ id: "i", claimedBy: "0", expiresAt: "2026-12-01T00:00:00Z" })!, NOW)).toBe("expired");
    expect(inviteState(readInvite({ id: "i", claimed_by: 42, expires_at: "2026-12-01T00:00:00Z" })!, NOW)).toBe("claimed");
    expect(inviteState(readInvite({ id: "i", status: "revoked" })!, NOW)).toBe("revoked");
  });

  it("percent-encodes the trimmed token in the invitation link", () => {
    expect(inviteLinkOf(" ab/c d ")).toBe("dadezad://invite/ab%2Fc%20d");
  });

  it("reads assistant apps once per id, keeping only https icons", () => {
    expect(readAssistantApps([{ id: "a", name: "写作", icon: "https://x.example/i.png" }, { appId: "b", icon: "http://x/i.png" }, { id: "a" }, null])).toEqual([
      { id: "a", name: "写作", icon: "https://x.example/i.png" },
      { id: "b", name: "b", icon: null },
    ]);
  });
});
