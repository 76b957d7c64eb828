import { describe, expect, it } from "vitest";
import { friendUnreadCount, refreshFriendUnreadCount, setFriendUnreadCount } from "../../../src/friends/unread/unreadCounter";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();

describe("friends unread counter", () => {
  it("takes only safe integers of at least 0", () => {
    setFriendUnreadCount(7);
    for (const value of [-1, 1.5, Number.NaN, "8", null, 2 ** 53]) setFriendUnreadCount(value);
    expect(friendUnreadCount()).toBe(7);
    setFriendUnreadCount(0);
    expect(friendUnreadCount()).toBe(0);
  });

  it("reads the daemon's count, and a refresh in flight when the account signs out changes nothing", async () => {
    for (const text of ["一", "二", "三"]) await bed.fakes.control("daemon", "friends/receive", { peer: "10002", text });
    await refreshFriendUnreadCount();
    expect(friendUnreadCount()).toBe(3);

    await bed.fakes.control("daemon", "script", { path: "/frends/command", match: { operation: "conversations.list" }, delayMs: 300, status: 200, body: { ok: true, data: { unreadCount: 42 } } });
    const pending = refreshFriendUnreadCount();
    await bed.fakes.requestsSeen("daemon", "POST", "/frends/command");
    bed.signOut();
    expect(friendUnreadCount()).toBe(0);
    await pending.catch(() => undefined);
    expect(friendUnreadCount()).toBe(0);
  });
});
