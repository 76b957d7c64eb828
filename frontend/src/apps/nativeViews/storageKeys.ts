// Whose storage a native view gets. The shell keys a view's storage folder by one 32-hex-digit
// partition, so everything that must keep two views apart (the app, the signed-in user, the
// partition name the app chose) is folded into that digest here: views of different apps,
// users or names never share cookies or storage.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex, utf8ToBytes } from "@noble/hashes/utils.js";
import { decodeJwtPayload } from "../../foundation/cloud/jwtPayload";

export const EPHEMERAL_PARTITION = "__ephemeral__";
const PARTITION_NAME = /^[\w-]{1,80}$/;

/** Lower-case hex of the first 16 bytes of the text's SHA-256 (32 hex digits). */
export function digestHex(text: string): string {
  return bytesToHex(sha256(utf8ToBytes(text)).subarray(0, 16));
}

/** The signed-in user as the JSON text of [issuer, subject], or null. A subject that is neither
 * text nor a safe integer is refused: a rounded number could name two users as one. */
export function ownerKeyOf(token: string | null | undefined): string | null {
  const claims = decodeJwtPayload(token);
  const sub = claims?.sub;
  const usable = (typeof sub === "string" && sub !== "") || Number.isSafeInteger(sub);
  if (!claims || !usable) return null;
  return JSON.stringify([typeof claims.iss === "string" ? claims.iss : "", String(sub)]);
}

/** The partition name a "create" asks for, or null when the request is malformed. */
export function partitionNameOf(ephemeral: boolean, partition: unknown): string | null {
  if (ephemeral) return EPHEMERAL_PARTITION;
  return typeof partition === "string" && PARTITION_NAME.test(partition) ? partition : null;
}

export function shellPartition(appId: string, ownerKey: string, partitionName: string): string {
  return digestHex(JSON.stringify([appId, ownerKey, partitionName]));
}
