import { beforeAll, describe, expect, it, vi } from "vitest";
import { ownerGeneration } from "../../../src/foundation/engine/owner";
import { friendBridgeRequest, friendChat, friendCommand, friendReception, ownerSnapshot, readBoundedStream } from "../../../src/friends/bridge";
import { FriendBridgeError } from "../../../src/friends/protocol";
import type { FakeServices } from "../../support/fakeServices";
import { useFriendsBed } from "./friendsBed";

const MIB = 1024 * 1024;

const bed = useFriendsBed();
let fakes: FakeServices;
beforeAll(() => {
  fakes = bed.fakes;
});
const signIn = (id: string) => bed.signIn(id);
const setToken = (_signedOut: null) => bed.signOut();
const useDaemonAt = (daemonUrl: string) => bed.useDaemonAt(daemonUrl);

async function failure(pending: Promise<unknown>): Promise<[string, number]> {
  const error = await pending.then(() => null, (e: unknown) => e);
  expect(error).toBeInstanceOf(FriendBridgeError);
  return [(error as FriendBridgeError).code, (error as FriendBridgeError).status];
}

const script = (body: Record<string, unknown>) => fakes.control("daemon", "script", body);
const friendsLog = async () => (await fakes.requests("daemon")).filter((r) => r.path.startsWith("/frends/"));

describe("friendBridgeRequest against the fake daemon", () => {
  it("sends a command as the signed-in owner with the local token and answers its data", async () => {
    await fakes.control("daemon", "friends/seed", { friends: [{ userId: "10002", nickname: "Ann", remark: "", avatar: "", zuviId: "ann" }] });
    const data = (await friendCommand("list", { limit: 5 })) as { items: Array<{ userId: string }> };
    expect(data.items.map((f) => f.userId)).toEqual(["10002"]);
    const [logged] = await friendsLog();
    expect(logged).toMatchObject({ method: "POST", path: "/frends/command", body: { operation: "list", params: { limit: 5 } } });
    expect(logged!.headers).toMatchObject({ "x-zuvi-friend-owner": "10001", "x-zuvi-local-token": fakes.addresses.daemon!.localToken, "content-type": "application/json" });
    expect(logged!.headers).not.toHaveProperty("cookie");
  });

  it("refuses without an owner and before sending a request its policy refuses", async () => {
    expect(await failure(friendCommand("list", { limit: 500 }))).toEqual(["invalid_request", 400]);
    const started = ownerGeneration() - 1;
    const late = friendBridgeRequest({ operation: "chat", path: "/frends/chat/me", method: "GET", mode: "json", ownerRevision: started });
    expect(await failure(late)).toEqual(["stale_owner_context", 403]);
    const snapshot = ownerSnapshot();
    expect(snapshot.accountId).toBe("10001");
    snapshot.current();
    setToken(null);
    expect(() => snapshot.current()).toThrow("stale_owner_context");
    expect(await failure(friendCommand("list"))).toEqual(["not_logged_in", 401]);
    expect(() => ownerSnapshot()).toThrow("not_logged_in");
    expect(await friendsLog()).toEqual([]);
  });

  it("takes ok === true as success for commands only, and normalises failed codes", async () => {
    await script({ path: "/frends/command", match: { operation: "doctor" }, body: { ok: "yes", data: 1 } });
    await script({ path: "/frends/chat/me", body: { ok: "yes", data: 1 } });
    expect(await failure(friendCommand("doctor"))).toEqual(["friend_request_failed", 200]);
    expect(await friendChat("me")).toBe(1);
    const cases: Array<[unknown, number, string]> = [
      [{ code: "friend_not_found" }, 404, "friend_not_found"],
      ["Friend_busy", 409, "friend_request_failed"],
      ["a".repeat(82), 500, "friend_request_failed"],
      [undefined, 502, "friend_request_failed"],
    ];
    for (const [error, status, code] of cases) {
      await script({ path: "/frends/chat/prepare", status, body: { ok: false, error }, times: 1 });
      expect(await failure(friendChat("prepare", {}))).toEqual([code, status]);
    }
    // A success envelope under a failed status still fails.
    await script({ path: "/frends/chat/prepare", status: 500, body: { ok: true, data: 1 }, times: 1 });
    expect(await failure(friendChat("prepare", {}))).toEqual(["friend_request_failed", 500]);
  });

  it("retries a busy read once after the wait, and never a busy write", async () => {
    const busy = { status: 503, body: { ok: false, error: { code: "friend_key_store_busy" } }, times: 1 };
    await script({ path: "/frends/command", match: { operation: "list" }, ...busy });
    await expect(friendCommand("list")).resolves.toMatchObject({ items: [] });
    const [first, second] = await friendsLog();
    expect(second!.at - first!.at).toBeGreaterThanOrEqual(100);

    await fakes.control("daemon", "requests", undefined, "DELETE");
    await script({ path: "/frends/command", match: { operation: "invite.create" }, ...busy });
    expect(await failure(friendCommand("invite.create"))).toEqual(["friend_key_store_busy", 503]);
    expect(await friendsLog()).toHaveLength(1);
  });

  it("fails with stale_owner_context when the owner changes during the busy wait or a hung request", async () => {
    await script({ path: "/frends/command", match: { operation: "list" }, status: 503, body: { ok: false, error: { code: "friend_key_store_busy" } }, times: 1 });
    const waiting = friendCommand("list");
    await fakes.requestsSeen("daemon", "POST", "/frends/command");
    setToken(null); // signed out
    expect(await failure(waiting)).toEqual(["stale_owner_context", 403]);
    expect(await friendsLog()).toHaveLength(1);

    await fakes.control("daemon", "requests", undefined, "DELETE");
    await signIn("10001");
    await script({ path: "/frends/reception/jobs", hang: true });
    const hung = friendReception("jobs");
    await fakes.requestsSeen("daemon", "GET", "/frends/reception/jobs");
    const started = Date.now();
    await signIn("10002");
    expect(await failure(hung)).toEqual(["stale_owner_context", 403]);
    expect(Date.now() - started).toBeLessThan(2_000);
  });

  it("gives up on a hung request after the family's time-out", async () => {
    await script({ path: "/frends/chat/me", hang: true });
    // Fake time also runs on by itself, so the fixture's own polling keeps working.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      let settled = false;
      const pending = friendChat("me").catch((error: unknown) => error).finally(() => (settled = true));
      await fakes.requestsSeen("daemon", "GET", "/frends/chat/me");
      await vi.advanceTimersByTimeAsync(19_000);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1_100);
      expect(await pending).toMatchObject({ name: "TimeoutError" });
    } finally {
      vi.useRealTimers();
    }
  });

  it("surfaces the caller's abort reason", async () => {
    await script({ path: "/frends/chat/changes", hang: true });
    const controller = new AbortController();
    const pending = friendChat("changes", undefined, controller.signal);
    await fakes.requestsSeen("daemon", "GET", "/frends/chat/changes");
    const reason = new Error("closed by the user");
    controller.abort(reason);
    await expect(pending).rejects.toBe(reason);
  });

  it.each([
    ["another loopback address", (url: string) => url.replace("127.0.0.1", "127.0.0.2")],
    ["user info", (url: string) => url.replace("http://", "http://user:pass@")],
  ])("refuses the pending-sends key from a daemon URL with %s, sending nothing", async (_label, rewrite) => {
    useDaemonAt(rewrite(fakes.addresses.daemon!.url));
    expect(await failure(friendReception("pending-key"))).toEqual(["friend_pending_storage_unavailable", 503]);
    expect(await friendsLog()).toEqual([]);
  });

  it("the daemon serves only the owner its header names", async () => {
    const answer = await fetch(`${fakes.addresses.daemon!.url}/frends/command`, {
      method: "POST",
      headers: { "content-type": "application/json", "x-zuvi-local-token": fakes.addresses.daemon!.localToken, "x-zuvi-friend-owner": "10002" },
      body: JSON.stringify({ operation: "doctor", params: {} }),
    });
    expect([answer.status, await answer.json()]).toEqual([403, { ok: false, error: { code: "stale_owner_context" } }]);
  });
});

describe("the fake daemon's command model", () => {
  it("de-duplicates sends by idempotency key and counts them in the conversation list", async () => {
    await fakes.control("daemon", "friends/seed", { friends: [{ userId: "10002", nickname: "Ann", remark: "", avatar: "", zuviId: "ann" }] });
    const send = () => friendCommand("send", { to: "10002", text: "你好", idempotencyKey: "key-1" }) as Promise<{ requestId: string; seq: number }>;
    const [first, again] = [await send(), await send()];
    expect(again).toEqual(first);
    const list = (await friendCommand("conversations.list", { limit: 100 })) as { items: Array<{ conversation: string; seq: number; clientRequestKey: string }>; through: number };
    expect(list.items).toMatchObject([{ conversation: "person:10002", seq: 1, clientRequestKey: "key-1" }]);
    expect(list.through).toBe(1);
    expect(await failure(friendCommand("send", { to: "10003", text: "x" }))).toEqual(["friend_not_friends", 403]);

    await fakes.control("daemon", "friends/move", { requestId: first.requestId, state: "rejected" });
    await fakes.control("daemon", "friends/receive", { peer: "10002", text: "在吗" });
    expect(await friendCommand("status", { request: first.requestId })).toMatchObject({ state: "rejected" });
    const after = (await friendCommand("conversations.list", {})) as { unreadCount: number; items: Array<{ seq: number; unread: number }> };
    expect([after.unreadCount, after.items[0]]).toMatchObject([1, { seq: 2, unread: 1 }]);
    expect(await friendCommand("messages.read", { conversation: "person:10002", throughSeq: 2 })).toEqual({ unreadCount: 0 });
  });

  it("hands out a 320 × 120 PNG puzzle", async () => {
    const puzzle = (await friendCommand("human.begin", { purpose: "friend.phone", target: "13800138000" })) as Record<string, unknown>;
    expect(puzzle).toMatchObject({ width: 320, height: 120, pieceWidth: 48 });
    const png = Buffer.from(String(puzzle.image).replace("data:image/png;base64,", ""), "base64");
    expect([png.subarray(1, 4).toString("ascii"), png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual(["PNG", 320, 120]);
  });
});

describe("bounded readers", () => {
  const stream = () =>
    friendBridgeRequest({ operation: "file-stream", path: "/frends/reception/files/content", method: "POST", body: { id: "f" }, mode: "stream" });

  it.each<[string, Record<string, unknown>, [string, number]]>([
    ["a command answer over 2 MiB", { path: "/frends/command", fillBytes: 2 * MIB + 1 }, ["response_too_large", 502]],
    ["invalid UTF-8", { path: "/frends/command", raw: Buffer.from([0x7b, 0xff, 0x7d]).toString("base64") }, ["invalid_response", 502]],
    ["no content", { path: "/frends/command", status: 204 }, ["invalid_response", 502]],
    ["an error answer that is no JSON", { path: "/frends/command", status: 500, body: "<html>oops</html>" }, ["invalid_response", 502]],
  ])("json: %s", async (_label, answer, expected) => {
    await script(answer);
    expect(await failure(friendCommand("doctor"))).toEqual(expected);
  });

  it.each<[string, Record<string, unknown>, [string, number]]>([
    ["gzip whose decoded size differs from its length", { gzip: true, chunks: [{ fillBytes: 4096 }] }, ["friend_attachment_source_changed", 409]],
    ["no Content-Length", { contentLength: null, chunks: [{ text: "abc" }, { text: "def", delayMs: 20 }] }, ["friend_attachment_preview_too_large", 409]],
    ["16 MiB + 1 B", { fillBytes: 16 * MIB + 1 }, ["friend_attachment_preview_too_large", 409]],
    ["a failed answer", { status: 404, body: { ok: false, error: { code: "friend_file_missing" } } }, ["friend_file_missing", 404]],
  ])("stream: %s", async (_label, answer, expected) => {
    await script({ path: "/frends/reception/files/content", ...answer });
    expect(await failure(stream())).toEqual(expected);
  });

  it("stream: more bytes than announced are a changed source within the limit, too large past it", async () => {
    const twelve = () => new Response("abcdefghijkl", { headers: { "content-length": "10" } });
    expect(await failure(readBoundedStream(twelve(), 16 * MIB, () => undefined))).toEqual(["friend_attachment_source_changed", 409]);
    expect(await failure(readBoundedStream(twelve(), 11, () => undefined))).toEqual(["friend_attachment_preview_too_large", 409]);
  });

  it("stream: answers a typed blob of exactly the announced bytes", async () => {
    await script({ path: "/frends/reception/files/content", headers: { "content-type": "image/png" }, chunks: [{ text: "abc" }, { text: "de", delayMs: 10 }] });
    const blob = (await stream()) as Blob;
    expect([blob.type, await blob.text()]).toEqual(["image/png", "abcde"]);
  });
});
