// Where and how the queue keeps its sends: whether persistence is on (the daemon reports durable
// pending sends), the storage scope of the signed-in account, and the daemon's pending key,
// fetched once per owner over loopback and held only as a non-extractable CryptoKey.
import { accountApiBaseUrl } from "../../foundation/bridge";
import { friendOwnerId, ownerGeneration, ownerSubjectKey } from "../../foundation/engine/owner";
import { friendReception } from "../bridge/entryPoints";
import { FriendBridgeError } from "../protocol";
import { putPendingEnvelope, removePendingEnvelope } from "./pendingDatabase";
import { importPendingKey, sealPendingSend, type PendingKey } from "./pendingCrypto";
import type { PendingSend } from "./pendingRecord";

let persistent = false;
let cachedKey: { owner: string; key: Promise<PendingKey> } | null = null;

export const isPendingPersistenceOn = (): boolean => persistent;

export function setPendingPersistence(on: boolean): void {
  persistent = on;
}

export function forgetPendingKey(): void {
  cachedKey = null;
}

/** The storage scope of an account: JSON of [account service base URL, account id]. */
export function pendingStorageScope(accountId: string): string {
  return JSON.stringify([accountApiBaseUrl(), accountId]);
}

/** The current owner's storage scope, or null when nobody is signed in. */
export function currentPendingScope(): string | null {
  const accountId = friendOwnerId();
  return accountId ? pendingStorageScope(accountId) : null;
}

/** The pending key of the current owner; a failed fetch is not kept, so the next call asks again. */
export function takePendingKey(): Promise<PendingKey> {
  const owner = ownerSubjectKey();
  if (!owner) return Promise.reject(new FriendBridgeError("not_logged_in", 401));
  if (cachedKey?.owner === owner) return cachedKey.key;
  const revision = ownerGeneration();
  const key = (async () => {
    const record = await friendReception("pending-key");
    if (ownerSubjectKey() !== owner || ownerGeneration() !== revision) throw new FriendBridgeError("stale_owner_context", 403);
    return importPendingKey(record);
  })();
  const entry = { owner, key };
  cachedKey = entry;
  key.catch(() => {
    if (cachedKey === entry) cachedKey = null;
  });
  return key;
}

/** Seals and stores one record of the current owner. */
export async function storePendingSend(record: PendingSend): Promise<void> {
  const key = await takePendingKey();
  const scope = currentPendingScope();
  if (!scope) throw new FriendBridgeError("not_logged_in", 401);
  await putPendingEnvelope(await sealPendingSend(record, scope, key));
}

/** Deletes one stored record (of the current owner unless `scope` names another); nothing happens while persistence is off. */
export async function removeStoredPendingSend(id: string, scope: string | null = currentPendingScope()): Promise<void> {
  if (!persistent || !scope) return;
  await removePendingEnvelope(scope, id);
}
