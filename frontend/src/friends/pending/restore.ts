// Bringing stored sends back after a reload or sign-in, once per owner, and the switch the
// friends workspace turns as the daemon reports durable pending sends. Records that fail to open
// stay stored and raise "pendingRestoreFailed"; the user may then delete exactly those records
// (say after the daemon's key was rotated), which is the only way they ever leave the store.
import { createSignal } from "solid-js";
import { friendOwnerId, onOwnerChange, ownerGeneration, ownerSubjectKey } from "../../foundation/engine/owner";
import { listPendingEnvelopes, removePendingEnvelope } from "./pendingDatabase";
import { openPendingEnvelope } from "./pendingCrypto";
import type { PendingSend } from "./pendingRecord";
import { forgetPendingKey, pendingStorageScope, setPendingPersistence, takePendingKey } from "./pendingStorage";
import { friendSendQueue } from "./sendQueue";

export type PendingStorageErrorKey = "" | "pendingRestoreFailed";

const [storageError, setStorageError] = createSignal<PendingStorageErrorKey>("");
export const pendingStorageError = storageError;
export const setPendingStorageError = setStorageError;

let storageIdentity: string | null = null;
let restoredOwner: string | null = null;
let running: { owner: string; promise: Promise<void> } | null = null;

/** Persistence on or off as the daemon reports it; another storage identity forgets the key and the restored mark. */
export function configurePendingStorage(durable: boolean, identity: string | null = null): void {
  if (identity !== storageIdentity) {
    storageIdentity = identity;
    forgetPendingKey();
    restoredOwner = null;
  }
  setPendingPersistence(durable === true);
  if (durable === true && friendOwnerId()) takePendingKey().catch(() => undefined);
}

/** Restores the current owner's stored sends once; `force` (when none runs) starts over with a fresh key. */
export function restoreFriendSends(force = false): Promise<void> {
  if (force && !running) {
    forgetPendingKey();
    restoredOwner = null;
    setStorageError("");
  }
  const owner = ownerSubjectKey();
  const accountId = friendOwnerId();
  if (!owner || !accountId || restoredOwner === owner) return Promise.resolve();
  if (running?.owner === owner) return running.promise;
  const revision = ownerGeneration();
  const changed = () => ownerSubjectKey() !== owner || ownerGeneration() !== revision;
  const promise = (async () => {
    const scope = pendingStorageScope(accountId);
    const envelopes = await listPendingEnvelopes(scope);
    if (changed()) return;
    if (envelopes.length === 0) {
      restoredOwner = owner;
      setStorageError("");
      return;
    }
    const key = await takePendingKey();
    if (changed()) return;
    setPendingPersistence(true);
    const opened: PendingSend[] = [];
    let unopenable = 0;
    for (const envelope of envelopes) {
      try {
        opened.push(await openPendingEnvelope(envelope, scope, key));
      } catch {
        unopenable += 1;
      }
      if (changed()) return;
    }
    setStorageError(unopenable ? "pendingRestoreFailed" : "");
    opened.sort((a, b) => a.createdAt - b.createdAt);
    for (const record of opened) friendSendQueue.restore(record);
    restoredOwner = owner;
  })();
  const entry = { owner, promise };
  running = entry;
  const clear = () => {
    if (running === entry) running = null;
  };
  promise.then(clear, clear);
  return promise;
}

/**
 * Deletes the current owner's stored records that do not open under the daemon's current key
 * (another key id, altered or foreign). Nothing is deleted unless the key itself was obtained,
 * so a daemon that is merely unreachable never costs a record. Answers how many were deleted.
 */
export async function discardUnreadablePendingSends(): Promise<number> {
  const owner = ownerSubjectKey();
  const accountId = friendOwnerId();
  if (!owner || !accountId) return 0;
  const revision = ownerGeneration();
  const scope = pendingStorageScope(accountId);
  const key = await takePendingKey();
  const envelopes = await listPendingEnvelopes(scope);
  let deleted = 0;
  for (const envelope of envelopes) {
    if (ownerSubjectKey() !== owner || ownerGeneration() !== revision) return deleted;
    const id = (envelope as { id?: unknown } | null)?.id;
    if (typeof id !== "string") continue;
    const opens = await openPendingEnvelope(envelope, scope, key).then(() => true, () => false);
    if (opens) continue;
    await removePendingEnvelope(scope, id);
    deleted += 1;
  }
  setStorageError("");
  return deleted;
}

onOwnerChange(() => {
  friendSendQueue.reset();
  forgetPendingKey();
  setPendingPersistence(false);
  storageIdentity = null;
  restoredOwner = null;
  running = null;
  setStorageError("");
});
