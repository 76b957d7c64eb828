// What the usage section loads: the engine's stats per range (cached, newest request wins), the
// billing statement pool of the signed-in cloud user (first page, backfill, owner switch), the
// price lists and a usage sync, all under the cross-window leases.
import { createSignal } from "solid-js";
import { authClient, cloudTokens } from "../../../foundation/auth/authClient";
import { agentApi } from "../../../foundation/engine/agentApi";
import { translate } from "../../../foundation/i18n/translate";
import { showToast } from "../../../foundation/ui";
import { appendPage, coversSince, putFirstPage, readStatementPage, type BillingPool } from "./billingPool";
import { cachedPriceLists, loadPriceLists, type BillingPriceList, type ModelPricing } from "./priceLists";
import { leaseFetchDecision, LEASE_TIMES, usageCache, usageLeases, type UsageCache, type UsageLeases } from "./usageCache";
import { rangeStart, type UsageRange, type UsageStats } from "./usageFigures";

export const STATEMENT_PAGE_SIZE = 100;
export const MAX_PAGES_PER_WALK = 10;

export interface UsageStoreDeps {
  getUsageStats(range: UsageRange): Promise<unknown>;
  syncUsageNow(): Promise<unknown>;
  getBillingStatement(options: { limit: number; cursor?: string }): Promise<unknown>;
  currentUserId(): Promise<string | null>;
  loadPriceLists: typeof loadPriceLists;
  cache: UsageCache;
  leases: UsageLeases;
  forgetBilling(): void;
  now(): number;
  warn(text: string): void;
}

const defaultDeps = (): UsageStoreDeps => ({
  getUsageStats: (range) => agentApi.getUsageStats!({ range }),
  syncUsageNow: () => agentApi.syncUsageNow!(),
  getBillingStatement: (options) => authClient.getBillingStatement(options),
  currentUserId: async () => (await cloudTokens.getCloudAccessToken()).userId ?? null,
  loadPriceLists,
  cache: usageCache,
  leases: usageLeases,
  forgetBilling: () => usageCache.forgetBilling(usageLeases),
  now: () => Date.now(),
  warn: (text) => showToast(text, "warning"),
});

export type StatsState = { kind: "loading" } | { kind: "failed"; message: string } | { kind: "ready"; stats: UsageStats };
export type StatementState = "loading" | "ready" | "unauth" | "failed";

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));
const statusOf = (error: unknown) => (error as { status?: unknown })?.status;
const refused = (error: unknown) => statusOf(error) === 401 || statusOf(error) === 403;

function readStats(answer: unknown): UsageStats {
  const body = answer as Partial<UsageStats> | null;
  if (!body || !Array.isArray(body.byModel) || !Array.isArray(body.byDayModel)) throw new Error("usage stats answer without byModel");
  return { ...body, byModel: body.byModel, byDayModel: body.byDayModel, totals: body.totals && typeof body.totals === "object" ? body.totals : {} } as UsageStats;
}

export function createUsageStore(overrides: Partial<UsageStoreDeps> = {}) {
  const deps = { ...defaultDeps(), ...overrides };
  const [stats, setStats] = createSignal<StatsState>({ kind: "loading" });
  const [pool, setPool] = createSignal<BillingPool | null>(null);
  const [statement, setStatement] = createSignal<StatementState>("loading");
  const [statementError, setStatementError] = createSignal("");
  const [modelPricing, setModelPricing] = createSignal<ModelPricing | null>(cachedPriceLists(deps.cache).modelPricing);
  const [priceList, setPriceList] = createSignal<BillingPriceList | null>(cachedPriceLists(deps.cache).priceList);
  const [syncAt, setSyncAt] = createSignal<string | number | null>(null);
  const [walking, setWalking] = createSignal(false);
  let owner: string | null = null;
  let statsRequest = 0;
  let statementRequest = 0;

  async function loadStats(range: UsageRange, forced: boolean): Promise<void> {
    const request = ++statsRequest;
    const name = `stats.${range}`;
    const cached = deps.cache.read<UsageStats>(name);
    setStats(cached ? { kind: "ready", stats: cached } : { kind: "loading" });
    if (cached?.lastSyncAt) setSyncAt(cached.lastSyncAt);
    const decision = leaseFetchDecision(deps.leases, name, LEASE_TIMES.stats, forced, Boolean(cached));
    if (!decision.fetch) return;
    try {
      const fresh = readStats(await deps.getUsageStats(range));
      deps.cache.write(name, fresh);
      if (request !== statsRequest) return;
      setStats({ kind: "ready", stats: fresh });
      if (fresh.lastSyncAt) setSyncAt(fresh.lastSyncAt);
    } catch (error) {
      if (decision.tookLease) deps.leases.release(name);
      if (request !== statsRequest) return;
      if (cached) deps.warn(translate("settings.loadFailed"));
      else setStats({ kind: "failed", message: messageOf(error) });
    }
  }

  function keep(next: BillingPool): void {
    setPool(next);
    if (owner) deps.cache.writePool(owner, next);
  }

  function refusedStatement(): void {
    deps.forgetBilling();
    owner = null;
    setPool(null);
    setStatement("unauth");
  }

  /** Pages after the pool's tail until `enough` says stop, the history ends or ten pages came. */
  async function walk(request: number, enough: (current: BillingPool) => boolean): Promise<void> {
    for (let pages = 0; pages < MAX_PAGES_PER_WALK; pages += 1) {
      const current = pool();
      if (!current || !current.hasMore || enough(current) || request !== statementRequest) return;
      const answer = await deps.getBillingStatement({ limit: STATEMENT_PAGE_SIZE, ...(current.tailCursor ? { cursor: current.tailCursor } : {}) });
      if (request !== statementRequest) return;
      keep(appendPage(pool() ?? current, readStatementPage(answer)));
    }
  }

  async function loadStatement(range: UsageRange, forced: boolean): Promise<void> {
    const request = ++statementRequest;
    if (!pool()) {
      const remembered = deps.cache.lastUserId();
      const cached = remembered ? deps.cache.readPool(remembered) : null;
      if (cached) {
        owner = remembered;
        setPool(cached);
        setStatement("ready");
      } else setStatement("loading");
    }
    const userId = await deps.currentUserId().catch(() => null);
    if (request !== statementRequest) return;
    if (userId && owner && userId !== owner) {
      // Another account signed in: nothing of the previous one may be shown or kept.
      deps.forgetBilling();
      setPool(null);
      setStatement("loading");
      forced = true;
    }
    if (userId) {
      owner = userId;
      if (!pool()) {
        const cached = deps.cache.readPool(userId);
        if (cached) (setPool(cached), setStatement("ready"));
      }
    }
    const first = leaseFetchDecision(deps.leases, "billing-first", LEASE_TIMES.billingFirst, forced, Boolean(pool()));
    try {
      if (first.fetch) {
        const page = readStatementPage(await deps.getBillingStatement({ limit: STATEMENT_PAGE_SIZE }));
        if (request !== statementRequest) return;
        keep(putFirstPage(pool(), page));
        setStatement("ready");
      }
    } catch (error) {
      if (first.tookLease) deps.leases.release("billing-first");
      if (request !== statementRequest) return;
      if (refused(error)) return refusedStatement();
      setStatementError(messageOf(error));
      if (!pool()) setStatement("failed");
      return;
    }
    const since = rangeStart(range, deps.now());
    const current = pool();
    if (!current || coversSince(current, since)) return;
    const backfill = leaseFetchDecision(deps.leases, "billing-backfill", LEASE_TIMES.billingBackfill, forced, true);
    if (!backfill.fetch) return;
    setWalking(true);
    try {
      await walk(request, (held) => coversSince(held, since));
    } catch (error) {
      if (backfill.tookLease) deps.leases.release("billing-backfill");
      if (request === statementRequest && refused(error)) refusedStatement();
      else if (request === statementRequest) deps.warn(translate("settings.loadFailed"));
    } finally {
      setWalking(false);
    }
  }

  /** Further pages for the detail list, until `enough` holds or the history ends (ten at most). */
  async function loadMoreRows(enough: (current: BillingPool) => boolean): Promise<void> {
    if (walking()) return;
    setWalking(true);
    try {
      await walk(statementRequest, enough);
    } catch (error) {
      if (refused(error)) refusedStatement();
      else deps.warn(translate("settings.loadFailed"));
    } finally {
      setWalking(false);
    }
  }

  async function loadPrices(forced: boolean): Promise<void> {
    const result = await deps.loadPriceLists(forced, { cache: deps.cache, leases: deps.leases });
    if ("value" in result.modelPricing && result.modelPricing.value) setModelPricing(result.modelPricing.value);
    if ("value" in result.priceList && result.priceList.value) setPriceList(result.priceList.value);
  }

  async function syncUsage(forced: boolean): Promise<void> {
    if (!leaseFetchDecision(deps.leases, "usage-sync", LEASE_TIMES.usageSync, forced, true).fetch) return;
    try {
      const answer = (await deps.syncUsageNow()) as { lastSyncAt?: string | number } | null;
      if (answer?.lastSyncAt) setSyncAt(answer.lastSyncAt);
    } catch {
      // a sync that fails changes nothing shown; the next lease tries again
    }
  }

  /** Everything at once, in parallel; `forced` bypasses the leases. */
  function loadAll(range: UsageRange, forced: boolean): Promise<unknown> {
    return Promise.all([loadStats(range, forced), loadStatement(range, forced), loadPrices(forced), syncUsage(forced)]);
  }

  return { stats, pool, statement, statementError, modelPricing, priceList, syncAt, walking, loadAll, loadStats, loadStatement, loadMoreRows };
}

export type UsageStore = ReturnType<typeof createUsageStore>;
