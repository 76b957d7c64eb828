// Row reuse: a row whose id and variable fields equal the previous computation's is handed back
// as the very same object, so the list keeps its DOM and its measured height. Rows are compared
// field by field as their JSON would be (absent and undefined fields alike): the rows of a long
// transcript are rebuilt for every older page, and a JSON text per row and page would leave
// megabytes of garbage behind each page.
import type { TranscriptRow } from "./rowTypes";

/** Whether two row values are equal as JSON: primitives, arrays and plain objects. */
export function sameAsJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let index = 0; index < a.length; index++) if (!sameAsJson(a[index], b[index])) return false;
    return true;
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  let fields = 0;
  for (const key in left) {
    const value = left[key];
    if (value === undefined || typeof value === "function") continue;
    fields += 1;
    if (!sameAsJson(value, right[key])) return false;
  }
  for (const key in right) {
    const value = right[key];
    if (value !== undefined && typeof value !== "function") fields -= 1;
  }
  return fields === 0;
}

export function reuseRows(previous: readonly TranscriptRow[], next: TranscriptRow[]): TranscriptRow[] {
  if (previous.length === 0) return next;
  const byId = new Map<string, TranscriptRow>();
  for (const row of previous) byId.set(row.id, row);
  for (let index = 0; index < next.length; index++) {
    const old = byId.get(next[index]!.id);
    if (old !== undefined && sameAsJson(old, next[index])) next[index] = old;
  }
  return next;
}
