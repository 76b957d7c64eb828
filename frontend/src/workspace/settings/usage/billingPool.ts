// The billing pool: the statement rows of one cloud user that this computer has read, newest first,
// with the cursor that continues after the oldest of them. Pools from different windows or pages
// merge by statement id; the stored copy is cut so it never crowds out other features' storage.

export interface StatementRow {
  statement_id: number;
  occurred_at: string | number;
  meter_key: string;
  model?: string | null;
  reason?: string | null;
  amount_ucr: number;
  metered_unit?: string | null;
  metered_quantity?: number | null;
  balance_after_credits?: number | null;
}

export interface BillingPool {
  rows: StatementRow[];
  /** The cursor of the page after the oldest row ("" to start again from the newest page). */
  tailCursor: string;
  hasMore: boolean;
  /** The time of the oldest row while more pages exist; null once the whole history is held. */
  coveredUntil: number | null;
  /** The cursor that followed a row that ended a fetched page, by statement id: where a pool cut
   * at that row may go on without leaving a hole. */
  cursorsAfter?: Record<string, string>;
}

export interface StatementPage {
  rows: StatementRow[];
  hasMore: boolean;
  nextCursor: string;
}

export const STORED_POOL_MAX_ROWS = 2000;
export const STORED_POOL_MAX_AGE_MS = 30 * 24 * 3600_000;

export function rowTime(row: StatementRow): number {
  const value = typeof row.occurred_at === "number" ? row.occurred_at : Date.parse(row.occurred_at);
  return Number.isFinite(value) ? value : 0;
}

function asRow(item: unknown): StatementRow | null {
  if (!item || typeof item !== "object") return null;
  const row = item as Record<string, unknown>;
  if (typeof row.statement_id !== "number" || !Number.isFinite(row.statement_id)) return null;
  const amount = Number(row.amount_ucr);
  return { ...(row as unknown as StatementRow), amount_ucr: Number.isFinite(amount) ? amount : 0, meter_key: typeof row.meter_key === "string" ? row.meter_key : "" };
}

/** A statement answer as a page; rows without a numeric statement id are dropped. */
export function readStatementPage(answer: unknown): StatementPage {
  const body = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const items = Array.isArray(body.items) ? body.items : [];
  const nextCursor = typeof body.next_cursor === "string" ? body.next_cursor : "";
  return {
    rows: items.map(asRow).filter((row): row is StatementRow => row !== null),
    hasMore: body.has_more === true && nextCursor !== "",
    nextCursor,
  };
}

/** Rows of both lists, one per statement id (the later list's copy wins), newest first. */
export function uniteRows(first: readonly StatementRow[], second: readonly StatementRow[]): StatementRow[] {
  const byId = new Map<number, StatementRow>();
  for (const row of first) byId.set(row.statement_id, row);
  for (const row of second) byId.set(row.statement_id, row);
  return [...byId.values()].sort((a, b) => rowTime(b) - rowTime(a) || b.statement_id - a.statement_id);
}

const oldestTime = (rows: readonly StatementRow[]) => (rows.length ? rowTime(rows[rows.length - 1]!) : Date.now());

function pageCursors(page: StatementPage): Record<string, string> {
  const last = page.rows[page.rows.length - 1];
  return page.hasMore && last ? { [String(last.statement_id)]: page.nextCursor } : {};
}

export function poolFromPage(page: StatementPage): BillingPool {
  const rows = uniteRows([], page.rows);
  return {
    rows,
    tailCursor: page.hasMore ? page.nextCursor : "",
    hasMore: page.hasMore,
    coveredUntil: page.hasMore ? oldestTime(rows) : null,
    cursorsAfter: pageCursors(page),
  };
}

/**
 * A freshly read first page in front of the pool. When more pages follow and none of its rows is
 * known, rows may be missing between it and the pool, so the page starts a new pool instead.
 */
export function putFirstPage(pool: BillingPool | null, page: StatementPage): BillingPool {
  if (!pool) return poolFromPage(page);
  const known = new Set(pool.rows.map((row) => row.statement_id));
  const overlaps = page.rows.some((row) => known.has(row.statement_id));
  if (page.hasMore && !overlaps && pool.rows.length > 0) return poolFromPage(page);
  return { ...pool, rows: uniteRows(pool.rows, page.rows), cursorsAfter: { ...pool.cursorsAfter, ...pageCursors(page) } };
}

/** A page read at the pool's tail cursor: its rows join and the walk goes on after it. */
export function appendPage(pool: BillingPool, page: StatementPage): BillingPool {
  const rows = uniteRows(pool.rows, page.rows);
  return {
    rows,
    tailCursor: page.hasMore ? page.nextCursor : "",
    hasMore: page.hasMore,
    coveredUntil: page.hasMore ? oldestTime(rows) : null,
    cursorsAfter: { ...pool.cursorsAfter, ...pageCursors(page) },
  };
}

/** Whether `pool` reaches further back than `other` (a whole history beats any coverage). */
function reachesFurther(pool: BillingPool, other: BillingPool): boolean {
  if (pool.coveredUntil === null || !pool.hasMore) return true;
  if (other.coveredUntil === null || !other.hasMore) return false;
  return pool.coveredUntil <= other.coveredUntil;
}

/** Two pools of one user: rows united; the tail of the pool that reaches further back. */
export function mergePools(a: BillingPool, b: BillingPool): BillingPool {
  const tail = reachesFurther(a, b) ? a : b;
  return {
    rows: uniteRows(a.rows, b.rows),
    tailCursor: tail.tailCursor,
    hasMore: tail.hasMore,
    coveredUntil: tail.hasMore ? tail.coveredUntil : null,
    cursorsAfter: { ...a.cursorsAfter, ...b.cursorsAfter },
  };
}

/** Whether the pool holds every row since `since`. */
export function coversSince(pool: BillingPool, since: number): boolean {
  return !pool.hasMore || (pool.coveredUntil !== null && pool.coveredUntil <= since);
}

/**
 * What goes to local storage: rows of the last 30 days, at most 2,000. A cut pool claims no
 * coverage beyond its oldest stored row; it is cut after a row that ended a page when one is
 * known, so its cursor goes on right there, else it starts again from the newest page.
 */
export function storedPoolForm(pool: BillingPool, now: number): BillingPool {
  const cutoff = now - STORED_POOL_MAX_AGE_MS;
  let keep = 0;
  while (keep < pool.rows.length && keep < STORED_POOL_MAX_ROWS && rowTime(pool.rows[keep]!) >= cutoff) keep += 1;
  const cursorsOf = (rows: StatementRow[]) =>
    Object.fromEntries(rows.flatMap((row) => (pool.cursorsAfter?.[row.statement_id] ? [[String(row.statement_id), pool.cursorsAfter[row.statement_id]!]] : [])));
  if (keep === pool.rows.length) return { ...pool, rows: [...pool.rows], cursorsAfter: cursorsOf(pool.rows) };
  for (let end = keep - 1; end >= 0; end -= 1) {
    const cursor = pool.cursorsAfter?.[pool.rows[end]!.statement_id];
    if (!cursor) continue;
    const rows = pool.rows.slice(0, end + 1);
    return { rows, tailCursor: cursor, hasMore: true, coveredUntil: rowTime(rows[end]!), cursorsAfter: cursorsOf(rows) };
  }
  const rows = pool.rows.slice(0, keep);
  return { rows, tailCursor: "", hasMore: true, coveredUntil: rows.length ? oldestTime(rows) : now, cursorsAfter: cursorsOf(rows) };
}

/** The shape a stored pool must have to be used. */
export function isBillingPool(value: unknown): value is BillingPool {
  if (!value || typeof value !== "object") return false;
  const pool = value as Record<string, unknown>;
  return (
    Array.isArray(pool.rows) &&
    pool.rows.every((row) => row && typeof row === "object" && typeof (row as { statement_id?: unknown }).statement_id === "number") &&
    typeof pool.tailCursor === "string" &&
    typeof pool.hasMore === "boolean" &&
    (pool.coveredUntil === null || (typeof pool.coveredUntil === "number" && Number.isFinite(pool.coveredUntil)))
  );
}
