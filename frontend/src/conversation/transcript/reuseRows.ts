// Row reuse: a row whose id and variable fields equal the previous computation's is handed back
// as the very same object, so the list keeps its DOM and its measured height.
import type { TranscriptRow } from "./rowTypes";

const signatures = new WeakMap<TranscriptRow, string>();

function signatureOf(row: TranscriptRow): string {
  let signature = signatures.get(row);
  if (signature === undefined) {
    signature = JSON.stringify(row);
    signatures.set(row, signature);
  }
  return signature;
}

export function reuseRows(previous: readonly TranscriptRow[], next: TranscriptRow[]): TranscriptRow[] {
  if (previous.length === 0) return next;
  const byId = new Map(previous.map((row) => [row.id, row]));
  return next.map((row) => {
    const old = byId.get(row.id);
    return old !== undefined && signatureOf(old) === signatureOf(row) ? old : row;
  });
}
