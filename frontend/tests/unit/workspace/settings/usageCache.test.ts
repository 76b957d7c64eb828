// @vitest-environment jsdom
// The usage cache in local storage: leases with an injected clock, shape checks, forgetting the
// billing data, and the billing pool's merges and its cut stored form.
import { beforeEach, describe, expect, it } from "vitest";
import {
  appendPage,
  mergePools,
  poolFromPage,
  putFirstPage,
  readStatementPage,
  storedPoolForm,
  type BillingPool,
  type StatementRow,
} from "../../../../src/workspace/settings/usage/billingPool";
import { clearDesktopSession } from "../../../../src/foundation/auth/desktopSession";
import { createUsageCache, createUsageLeases } from "../../../../src/workspace/settings/usage/usageCache";

const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;
const NOW = Date.UTC(2026, 11, 16, 12, 0);

const row = (id: number, ageMs: number, extra: Partial<StatementRow> = {}): StatementRow => ({
  statement_id: id,
  occurred_at: new Date(NOW - ageMs).toISOString(),
  meter_key: "ai_tokens",
  amount_ucr: 1000,
  ...extra,
});
const ids = (pool: BillingPool) => pool.rows.map((r) => r.statement_id);

beforeEach(() => localStorage.clear());

describe("usage leases", () => {
  it.each([
    ["younger than the ttl", -4 * MINUTE, false],
    ["older than the ttl", -6 * MINUTE, true],
    ["an hour in the future (a clock set back, another window's)", 60 * MINUTE, true],
    ["never taken", null, true],
    ["a stored value that is no time", "soon", true],
  ])("a clock %s → %s", (_case, offset, expected) => {
    if (typeof offset === "number") localStorage.setItem("zuvi.usage.clock.stats.week", JSON.stringify(NOW + offset));
    else if (offset !== null) localStorage.setItem("zuvi.usage.clock.stats.week", JSON.stringify(offset));
    const leases = createUsageLeases({ now: () => NOW });
    expect(leases.take("stats.week", 5 * MINUTE)).toBe(expected);
    if (expected) expect(JSON.parse(localStorage.getItem("zuvi.usage.clock.stats.week")!)).toBe(NOW);
  });

  it("is free again after release, and one window's lease holds for another", () => {
    const first = createUsageLeases({ now: () => NOW });
    const second = createUsageLeases({ now: () => NOW + 1000 });
    expect(first.take("rates", 60 * MINUTE)).toBe(true);
    expect(second.take("rates", 60 * MINUTE)).toBe(false);
    first.release("rates");
    expect(second.take("rates", 60 * MINUTE)).toBe(true);
  });
});

describe("usage cache", () => {
  it("treats a stored value of the wrong shape as absent", () => {
    const cache = createUsageCache();
    const cases: Array<[string, unknown, boolean]> = [
      ["stats.week", { byModel: [], byDayModel: [], totals: {} }, true],
      ["stats.week", { byModel: [], totals: {} }, false],
      ["rates.price-list", { rates: {}, services: [] }, true],
      ["rates.price-list", { rates: [], services: [] }, false],
      ["rates.model-pricing", { models: [], audioModels: [] }, true],
      ["rates.model-pricing", { models: [] }, false],
      ["billing.7", { rows: [{ statement_id: 1 }], tailCursor: "", hasMore: false, coveredUntil: null }, true],
      ["billing.7", { rows: [{ statement_id: "1" }], tailCursor: "", hasMore: false, coveredUntil: null }, false],
      ["billing.7", { rows: [], tailCursor: null, hasMore: false, coveredUntil: null }, false],
      ["billing-uids", ["7"], true],
      ["billing-uids", [7], false],
    ];
    for (const [name, value, valid] of cases) {
      localStorage.setItem(`zuvi.usage.${name}`, JSON.stringify(value));
      expect(createUsageCache().read(name) !== null, `${name} ${JSON.stringify(value)}`).toBe(valid);
    }
    localStorage.setItem("zuvi.usage.stats.day", "{not json");
    expect(cache.read("stats.day")).toBeNull();
  });

  it("forgets every user's pool, both id keys and the billing leases, and nothing else", () => {
    const leases = createUsageLeases({ now: () => NOW });
    const cache = createUsageCache({ now: () => NOW });
    const pool = poolFromPage({ rows: [row(1, MINUTE)], hasMore: false, nextCursor: "" });
    cache.writePool("10001", pool);
    cache.writePool("20002", pool);
    localStorage.setItem("zuvi.usage.billing.30003", JSON.stringify(pool)); // written by an older window, not in the id list
    leases.take("billing-first", MINUTE);
    leases.take("billing-backfill", MINUTE);
    leases.take("stats.week", MINUTE);
    cache.write("stats.week", { byModel: [], byDayModel: [], totals: {} });
    cache.forgetBilling(leases);
    expect(Object.keys(localStorage).sort()).toEqual(["zuvi.usage.clock.stats.week", "zuvi.usage.stats.week"]);
    expect(cache.readPool("10001")).toBeNull();
  });

  it("forgets the billing data when the account signs out", () => {
    const pool = poolFromPage({ rows: [row(1, MINUTE)], hasMore: false, nextCursor: "" });
    createUsageCache().writePool("10001", pool);
    createUsageLeases().take("billing-first", MINUTE);
    clearDesktopSession();
    expect(Object.keys(localStorage).filter((key) => key.startsWith("zuvi.usage."))).toEqual([]);
  });
});

describe("billing pool", () => {
  it("merges two pools of one user into one row per statement id, newest first, with the further tail", () => {
    const near: BillingPool = { rows: [row(5, 1 * MINUTE), row(4, 2 * MINUTE), row(3, 3 * MINUTE)], tailCursor: "c-near", hasMore: true, coveredUntil: NOW - 3 * MINUTE };
    const far: BillingPool = { rows: [row(4, 2 * MINUTE, { amount_ucr: 9 }), row(2, 4 * MINUTE), row(1, 5 * MINUTE)], tailCursor: "c-far", hasMore: true, coveredUntil: NOW - 5 * MINUTE };
    const merged = mergePools(near, far);
    expect(ids(merged)).toEqual([5, 4, 3, 2, 1]);
    expect([merged.tailCursor, merged.coveredUntil]).toEqual(["c-far", NOW - 5 * MINUTE]);
    const whole = mergePools(far, { ...near, hasMore: false, coveredUntil: null, tailCursor: "" });
    expect([whole.hasMore, whole.coveredUntil]).toEqual([false, null]);
  });

  it("puts a first page's unseen rows in front, and starts over when nothing of it is known", () => {
    const pool = appendPage(poolFromPage({ rows: [row(4, 2 * MINUTE), row(3, 3 * MINUTE)], hasMore: true, nextCursor: "2" }), { rows: [row(2, 4 * MINUTE)], hasMore: true, nextCursor: "3" });
    const joined = putFirstPage(pool, { rows: [row(6, 0), row(5, MINUTE), row(4, 2 * MINUTE)], hasMore: true, nextCursor: "x" });
    expect(ids(joined)).toEqual([6, 5, 4, 3, 2]);
    expect(joined.tailCursor).toBe("3");
    // A whole page of new rows with more after it: rows between it and the pool may be missing.
    const gap = putFirstPage(pool, { rows: [row(9, 0), row(8, MINUTE)], hasMore: true, nextCursor: "y" });
    expect([ids(gap), gap.tailCursor]).toEqual([[9, 8], "y"]);
  });

  it("reads a statement answer: rows without a numeric id dropped, no more pages without a cursor", () => {
    const page = readStatementPage({ items: [row(2, 0), { statement_id: "3" }, { amount_ucr: 5 }], has_more: true, next_cursor: "" });
    expect([page.rows.map((r) => r.statement_id), page.hasMore]).toEqual([[2], false]);
  });

  it("never stores rows older than 30 days, and claims no coverage beyond the oldest stored row", () => {
    const pool: BillingPool = { rows: [row(3, 1 * DAY), row(2, 29 * DAY), row(1, 31 * DAY)], tailCursor: "c", hasMore: false, coveredUntil: null };
    const stored = storedPoolForm(pool, NOW);
    expect(ids(stored)).toEqual([3, 2]);
    expect([stored.hasMore, stored.coveredUntil, stored.tailCursor]).toEqual([true, NOW - 29 * DAY, ""]);
  });

  it("stores 3,000 recent rows as 2,000 with the pool marked partial, cut where a page ended", () => {
    const rows = Array.from({ length: 3000 }, (_, i) => row(3000 - i, i * MINUTE));
    // Pages of 100 as they came from the cloud: each page's last row knows the cursor after it.
    let pool = poolFromPage({ rows: rows.slice(0, 100), hasMore: true, nextCursor: "100" });
    for (let start = 100; start < 3000; start += 100) pool = appendPage(pool, { rows: rows.slice(start, start + 100), hasMore: start + 100 < 3000, nextCursor: start + 100 < 3000 ? String(start + 100) : "" });
    expect([pool.rows.length, pool.hasMore]).toEqual([3000, false]);
    const stored = storedPoolForm(pool, NOW);
    expect(stored.rows).toHaveLength(2000);
    expect([stored.hasMore, stored.tailCursor, stored.coveredUntil]).toEqual([true, "2000", NOW - 1999 * MINUTE]);
    // The same rows merged from elsewhere, without page marks, are cut at 2,000 and read again from the top.
    const unmarked = storedPoolForm({ ...pool, cursorsAfter: {} }, NOW);
    expect([unmarked.rows.length, unmarked.hasMore, unmarked.tailCursor]).toEqual([2000, true, ""]);
    // The memory copy keeps everything.
    const cache = createUsageCache({ now: () => NOW });
    cache.writePool("10001", pool);
    expect(cache.readPool("10001")!.rows).toHaveLength(3000);
    expect(createUsageCache().readPool("10001")!.rows).toHaveLength(2000);
  });
});
