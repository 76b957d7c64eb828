// Revisions and fingerprints of the home page's attention items: a short hash of a value's JSON
// text, so that "the same thing said again" has the same revision in every window.
import { fnv1a32 } from "../../identity/fnv1a";

/** FNV-1a of the value's JSON text, lower-case hexadecimal without leading zeros. */
export function stableHash(value: unknown): string {
  return fnv1a32(JSON.stringify(value) ?? "null").toString(16);
}

/** The ledger key that marks an item's revision as consumed (shown once). */
export const itemConsumptionKey = (id: string, revision: string) => JSON.stringify(["item", id, revision]);

/** The ledger key that marks a session's conversation context as consumed. */
export const contextConsumptionKey = (sessionId: string, fingerprint: string) =>
  JSON.stringify(["context", sessionId, fingerprint]);
