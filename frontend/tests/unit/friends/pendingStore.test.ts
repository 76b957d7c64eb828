// The encrypted store of pending sends: WebCrypto, fake-indexeddb and the fake daemon's key.
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it } from "vitest";
import { friendReception } from "../../../src/friends/bridge";
import {
  configurePendingStorage,
  discardUnreadablePendingSends,
  friendSendQueue,
  importPendingKey,
  listPendingEnvelopes,
  localFriendSends,
  openPendingEnvelope,
  pendingStorageError,
  pendingStorageScope,
  putPendingEnvelope,
  readPendingUsage,
  restoreFriendSends,
  sealPendingSend,
  type PendingEnvelope,
  type PendingSend,
} from "../../../src/friends/pending";
import { useFriendsBed } from "./friendsBed";

const bed = useFriendsBed();
const scope = () => pendingStorageScope("10001");

beforeEach(() => {
  (globalThis as { indexedDB?: IDBFactory }).indexedDB = new IDBFactory();
  friendSendQueue.reset();
});

function pendingSend(id: string, fields: Partial<PendingSend> = {}): PendingSend {
  const text = fields.text ?? `你好 ${id}`;
  return {
    id,
    conversation: "person:10002",
    text,
    createdAt: Date.now(),
    files: [],
    payload: { kind: "send", body: { to: "10002", text, idempotencyKey: id } },
    ...fields,
  };
}

const daemonKey = async () => importPendingKey(await friendReception("pending-key"));

async function storeSealed(record: PendingSend, at = scope()): Promise<PendingEnvelope> {
  const envelope = await sealPendingSend(record, at, await daemonKey());
  await putPendingEnvelope(envelope);
  return envelope;
}

const failureCode = (pending: Promise<unknown>) => pending.then(() => "opened", (error: { code?: string }) => error.code);

describe("pending store", () => {
  it("seals a record that opens again only in its own scope, under its own key, unaltered", async () => {
    const key = await daemonKey();
    expect(key.key.extractable).toBe(false);
    const record = pendingSend("send-1", { files: [{ name: "报告.pdf", size: 12 }] });
    const envelope = await storeSealed(record);
    const [stored] = await listPendingEnvelopes(scope());
    expect(stored).toEqual(envelope);
    expect(JSON.stringify(stored)).not.toContain("你好");
    expect(await openPendingEnvelope(stored, scope(), key)).toEqual(record);

    const flipped = envelope.ciphertext[5] === "A" ? "B" : "A";
    const altered = { ...envelope, ciphertext: envelope.ciphertext.slice(0, 5) + flipped + envelope.ciphertext.slice(6) };
    const otherScope = pendingStorageScope("10002");
    await bed.fakes.control("daemon", "friends/rotate-key", {});
    const rotated = await daemonKey();
    const cases: Array<[string, () => Promise<unknown>]> = [
      ["one altered byte", () => openPendingEnvelope(altered, scope(), key)],
      ["another scope", () => openPendingEnvelope({ ...envelope, scope: otherScope }, otherScope, key)],
      ["another key", () => openPendingEnvelope(envelope, scope(), rotated)],
    ];
    for (const [label, open] of cases) expect([label, await failureCode(open())]).toEqual([label, "friend_pending_storage_invalid"]);
  });

  it("keeps records that fail to open, reports them, and deletes only those when asked", async () => {
    await storeSealed(pendingSend("old-key"));
    await bed.fakes.control("daemon", "friends/rotate-key", {});
    await storeSealed(pendingSend("new-key"));
    await restoreFriendSends(true);
    expect(pendingStorageError()).toBe("pendingRestoreFailed");
    expect(localFriendSends().map((row) => row.id)).toEqual(["new-key"]);
    expect((await listPendingEnvelopes(scope())).map((e) => (e as PendingEnvelope).id).sort()).toEqual(["new-key", "old-key"]);

    expect(await discardUnreadablePendingSends()).toBe(1);
    expect(pendingStorageError()).toBe("");
    expect((await listPendingEnvelopes(scope())).map((e) => (e as PendingEnvelope).id)).toEqual(["new-key"]);
    expect((await readPendingUsage(scope())).count).toBe(1);
  });

  it("refuses a scope's 101st record and a record that would pass 16 MiB, in one transaction", async () => {
    const envelope = (id: string, chars = 20): PendingEnvelope => ({ version: 1, id, scope: scope(), keyId: "k1", iv: "AAAAAAAAAAAAAAAA", ciphertext: "A".repeat(chars) });
    for (let n = 0; n < 100; n += 1) await putPendingEnvelope(envelope(`r${n}`));
    await putPendingEnvelope(envelope("r7", 40)); // rewriting a record is no new record
    expect(await failureCode(putPendingEnvelope(envelope("r100")))).toBe("friend_pending_storage_unavailable");
    expect((await readPendingUsage(scope())).count).toBe(100);

    const other = pendingStorageScope("10003");
    const big = (id: string) => ({ ...envelope(id, 8 * 1024 * 1024), scope: other });
    await putPendingEnvelope(big("b1"));
    expect(await failureCode(putPendingEnvelope(big("b2")))).toBe("friend_pending_storage_unavailable");
    expect(await listPendingEnvelopes(other)).toHaveLength(1);
  });

  it("restores a record 25 hours old as failed for review and does not send it", async () => {
    await storeSealed(pendingSend("stale-1", { createdAt: Date.now() - 25 * 3600_000 }));
    await restoreFriendSends(true);
    expect(localFriendSends()).toMatchObject([{ id: "stale-1", phase: "failed", error: "pendingNeedsReview" }]);
    expect((await bed.state()).sent).toEqual({});
    expect(await listPendingEnvelopes(scope())).toHaveLength(1);
  });

  it("writes nothing with persistence off, and the send still goes out", async () => {
    await bed.fakes.control("daemon", "friends/seed", { friends: [{ userId: "10002", nickname: "Ann", remark: "", avatar: "", zuviId: "ann" }] });
    configurePendingStorage(false, "fixture-pending-store");
    await friendSendQueue.enqueue(pendingSend("off-1"));
    expect(localFriendSends()).toMatchObject([{ id: "off-1", phase: "accepted" }]);
    expect(Object.keys((await bed.state()).sent as object)).toEqual(["off-1"]);
    expect(await (globalThis as unknown as { indexedDB: IDBFactory }).indexedDB.databases()).toEqual([]);
  });
});
