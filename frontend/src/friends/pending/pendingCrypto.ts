// Sealing and opening stored pending sends: AES-256-GCM under the daemon's pending key, a fresh
// 12-byte nonce per write, and additional data binding the record to this store's label, its
// scope, the key id and the record id, so a record moved to another account or key, or altered,
// fails to open. The raw key text lives only until it is imported as a non-extractable CryptoKey.
import { FriendBridgeError } from "../protocol";
import { decodeBase64Url, encodeBase64Url } from "./base64url";
import { validatePendingEnvelope, validatePendingKeyRecord, validatePendingSend, type PendingEnvelope, type PendingSend } from "./pendingRecord";

export const PENDING_AAD_LABEL = "zuvi/friends/local-pending/v1";
const NONCE_BYTES = 12;

export interface PendingKey {
  id: string;
  key: CryptoKey;
}

const invalid = () => new FriendBridgeError("friend_pending_storage_invalid", 409);
const utf8 = new TextEncoder();

function additionalData(scope: string, keyId: string, id: string): Uint8Array<ArrayBuffer> {
  return utf8.encode(JSON.stringify([PENDING_AAD_LABEL, scope, keyId, id]));
}

/** Checks the daemon's key record and imports its key; the answer holds no raw key bytes. */
export async function importPendingKey(record: unknown): Promise<PendingKey> {
  const checked = validatePendingKeyRecord(record);
  const raw = decodeBase64Url(checked.key)!;
  try {
    const key = await crypto.subtle.importKey("raw", raw, { name: "AES-GCM" }, false, ["encrypt", "decrypt"]);
    return { id: checked.id, key };
  } finally {
    raw.fill(0);
  }
}

/** The stored envelope of `record` in `scope`. */
export async function sealPendingSend(record: PendingSend, scope: string, key: PendingKey): Promise<PendingEnvelope> {
  // The round trip drops anything JSON would not keep, so what is checked is what is stored.
  const plain = validatePendingSend(JSON.parse(JSON.stringify(record)));
  const iv = crypto.getRandomValues(new Uint8Array(NONCE_BYTES));
  const sealed = await crypto.subtle.encrypt(
    { name: "AES-GCM", iv, additionalData: additionalData(scope, key.id, plain.id) },
    key.key,
    utf8.encode(JSON.stringify(plain)),
  );
  return validatePendingEnvelope({
    version: 1,
    id: plain.id,
    scope,
    keyId: key.id,
    iv: encodeBase64Url(iv),
    ciphertext: encodeBase64Url(new Uint8Array(sealed)),
  });
}

/** The record inside `envelope`; "friend_pending_storage_invalid" when it does not open here. */
export async function openPendingEnvelope(envelope: unknown, scope: string, key: PendingKey): Promise<PendingSend> {
  const checked = validatePendingEnvelope(envelope);
  if (checked.scope !== scope || checked.keyId !== key.id) throw invalid();
  let plain: ArrayBuffer;
  try {
    plain = await crypto.subtle.decrypt(
      { name: "AES-GCM", iv: decodeBase64Url(checked.iv)!, additionalData: additionalData(scope, key.id, checked.id) },
      key.key,
      decodeBase64Url(checked.ciphertext)!,
    );
  } catch {
    throw invalid();
  }
  let record: unknown;
  try {
    record = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(plain));
  } catch {
    throw invalid();
  }
  const opened = validatePendingSend(record);
  if (opened.id !== checked.id) throw invalid();
  return opened;
}
