// The indexed database of stored pending sends: "intents" holds one envelope per [scope, id]
// with its JSON size in `bytes`, "usage" the count and bytes per scope. Every operation opens the
// database, runs one transaction and closes it; a put checks the scope's limits (100 records,
// 16 MiB) inside its own transaction, so two pages of one profile cannot pass them together.
// Any failure of the database is "friend_pending_storage_unavailable" (503).
import { FriendBridgeError } from "../protocol";
import type { PendingEnvelope } from "./pendingRecord";

export const PENDING_DATABASE = "zuvi-friends-pending-v1";
const INTENTS = "intents";
const USAGE = "usage";
export const PENDING_SCOPE_MAX_RECORDS = 100;
export const PENDING_SCOPE_MAX_BYTES = 16 * 1024 * 1024;

interface StoredIntent extends PendingEnvelope {
  bytes: number;
}

interface ScopeUsage {
  scope: string;
  count: number;
  bytes: number;
}

const unavailable = () => new FriendBridgeError("friend_pending_storage_unavailable", 503);

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      if (typeof indexedDB === "undefined") throw unavailable();
      request = indexedDB.open(PENDING_DATABASE, 1);
    } catch {
      return reject(unavailable());
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(INTENTS)) db.createObjectStore(INTENTS, { keyPath: ["scope", "id"] }).createIndex("scope", "scope");
      if (!db.objectStoreNames.contains(USAGE)) db.createObjectStore(USAGE, { keyPath: "scope" });
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another page upgrading the database must not wait for this one.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(unavailable());
    request.onblocked = () => reject(unavailable());
  });
}

/** Runs `work` in one transaction over both stores; resolves with its result once the transaction completes. */
async function inTransaction<T>(mode: IDBTransactionMode, work: (tx: IDBTransaction, done: (value: T) => void) => void): Promise<T> {
  const db = await openDatabase();
  try {
    return await new Promise<T>((resolve, reject) => {
      let result: T;
      let tx: IDBTransaction;
      try {
        tx = db.transaction([INTENTS, USAGE], mode, mode === "readwrite" ? { durability: "strict" } : undefined);
      } catch {
        return reject(unavailable());
      }
      tx.oncomplete = () => resolve(result);
      tx.onabort = () => reject(unavailable());
      tx.onerror = () => reject(unavailable());
      try {
        work(tx, (value) => {
          result = value;
        });
      } catch {
        tx.abort();
      }
    });
  } finally {
    db.close();
  }
}

const jsonBytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;

/** Stores the envelope under its scope, within the scope's limits. */
export async function putPendingEnvelope(envelope: PendingEnvelope): Promise<void> {
  const bytes = jsonBytes(envelope);
  if (bytes > PENDING_SCOPE_MAX_BYTES) throw unavailable();
  await inTransaction<void>("readwrite", (tx) => {
    const intents = tx.objectStore(INTENTS);
    const usageStore = tx.objectStore(USAGE);
    const existingRequest = intents.get([envelope.scope, envelope.id]);
    const usageRequest = usageStore.get(envelope.scope);
    usageRequest.onsuccess = () => {
      const existing = existingRequest.result as StoredIntent | undefined;
      const usage = (usageRequest.result as ScopeUsage | undefined) ?? { scope: envelope.scope, count: 0, bytes: 0 };
      const count = usage.count + (existing ? 0 : 1);
      const total = usage.bytes - (existing?.bytes ?? 0) + bytes;
      if (count > PENDING_SCOPE_MAX_RECORDS || total > PENDING_SCOPE_MAX_BYTES) return tx.abort();
      intents.put({ ...envelope, bytes } satisfies StoredIntent);
      usageStore.put({ scope: envelope.scope, count, bytes: total } satisfies ScopeUsage);
    };
  });
}

/** Deletes the record when it exists and lowers the scope's usage (never below 0). */
export async function removePendingEnvelope(scope: string, id: string): Promise<void> {
  await inTransaction<void>("readwrite", (tx) => {
    const intents = tx.objectStore(INTENTS);
    const usageStore = tx.objectStore(USAGE);
    const existingRequest = intents.get([scope, id]);
    const usageRequest = usageStore.get(scope);
    usageRequest.onsuccess = () => {
      const existing = existingRequest.result as StoredIntent | undefined;
      if (!existing) return;
      const usage = (usageRequest.result as ScopeUsage | undefined) ?? { scope, count: 0, bytes: 0 };
      intents.delete([scope, id]);
      usageStore.put({ scope, count: Math.max(0, usage.count - 1), bytes: Math.max(0, usage.bytes - existing.bytes) } satisfies ScopeUsage);
    };
  });
}

/** The scope's envelopes (without `bytes`); more than 100 is "friend_pending_storage_unavailable". */
export async function listPendingEnvelopes(scope: string): Promise<unknown[]> {
  const stored = await inTransaction<unknown[]>("readonly", (tx, done) => {
    const request = tx.objectStore(INTENTS).index("scope").getAll(IDBKeyRange.only(scope), PENDING_SCOPE_MAX_RECORDS + 1);
    request.onsuccess = () => done(request.result as unknown[]);
  });
  if (stored.length > PENDING_SCOPE_MAX_RECORDS) throw unavailable();
  return stored.map((entry) => {
    if (typeof entry !== "object" || entry === null) return entry;
    const { bytes: _bytes, ...envelope } = entry as Record<string, unknown>;
    return envelope;
  });
}

/** The scope's usage record, for checks and diagnostics. */
export async function readPendingUsage(scope: string): Promise<{ count: number; bytes: number }> {
  const usage = await inTransaction<ScopeUsage | undefined>("readonly", (tx, done) => {
    const request = tx.objectStore(USAGE).get(scope);
    request.onsuccess = () => done(request.result as ScopeUsage | undefined);
  });
  return { count: usage?.count ?? 0, bytes: usage?.bytes ?? 0 };
}
