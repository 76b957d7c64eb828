// The usage cache: the last usage, price and billing answers in local storage under "zuvi.usage.",
// shared by every window, with an in-memory copy in front. A stored value that fails its shape
// check counts as absent. Leases in the same storage keep windows from repeating expensive
// fetches: the first window to take one fetches, the others show what it cached.
import { onDesktopSessionCleared } from "../../../foundation/auth/desktopSession";
import { listStoredKeys, readStoredJson, removeStoredKey, writeStoredJson } from "../../../foundation/bridge";
import { isBillingPool, storedPoolForm, type BillingPool } from "./billingPool";

export const USAGE_KEY_PREFIX = "zuvi.usage.";
const BILLING_PREFIX = "billing.";
const BILLING_UIDS = "billing-uids";
const BILLING_UID_LAST = "billing-uid-last";

const isObject = (value: unknown): value is Record<string, unknown> => Boolean(value) && typeof value === "object" && !Array.isArray(value);
const isStringList = (value: unknown): value is string[] => Array.isArray(value) && value.every((item) => typeof item === "string");

/** The shape check of a cache entry, by its name (the key without the prefix). */
function shapeCheck(name: string): (value: unknown) => boolean {
  if (name.startsWith("clock.")) return (value) => typeof value === "number" && Number.isFinite(value);
  if (name.startsWith("stats.")) return (value) => isObject(value) && Array.isArray(value.byModel) && Array.isArray(value.byDayModel) && isObject(value.totals);
  if (name === "rates.price-list") return (value) => isObject(value) && isObject(value.rates) && Array.isArray(value.services);
  if (name === "rates.model-pricing") return (value) => isObject(value) && Array.isArray(value.models) && Array.isArray(value.audioModels);
  if (name === BILLING_UIDS) return isStringList;
  if (name === BILLING_UID_LAST) return (value) => typeof value === "string" && value !== "";
  if (name.startsWith(BILLING_PREFIX)) return isBillingPool;
  return () => false;
}

/** A stored pool's page cursors are a hint: anything but a map of texts is dropped. */
function tidyPool(pool: BillingPool): BillingPool {
  const cursors = pool.cursorsAfter as unknown;
  const valid = isObject(cursors) && Object.values(cursors).every((cursor) => typeof cursor === "string");
  return valid ? pool : { ...pool, cursorsAfter: {} };
}

export interface UsageCacheOptions {
  now?: () => number;
}

export function createUsageCache(options: UsageCacheOptions = {}) {
  const now = options.now ?? (() => Date.now());
  const memory = new Map<string, unknown>();

  function read<T>(name: string): T | null {
    if (memory.has(name)) return memory.get(name) as T;
    const stored = readStoredJson(USAGE_KEY_PREFIX + name);
    if (stored === null || !shapeCheck(name)(stored)) return null;
    const value = name.startsWith(BILLING_PREFIX) ? tidyPool(stored as BillingPool) : stored;
    memory.set(name, value);
    return value as T;
  }

  /** Keeps `value` in memory and `stored` (the value unless given) in local storage. */
  function write(name: string, value: unknown, stored: unknown = value): void {
    memory.set(name, value);
    writeStoredJson(USAGE_KEY_PREFIX + name, stored);
  }

  function remove(name: string): void {
    memory.delete(name);
    removeStoredKey(USAGE_KEY_PREFIX + name);
  }

  const billingName = (userId: string) => BILLING_PREFIX + userId;

  function readPool(userId: string): BillingPool | null {
    return userId ? read<BillingPool>(billingName(userId)) : null;
  }

  /** The whole pool stays in memory; storage gets its cut form. */
  function writePool(userId: string, pool: BillingPool): void {
    if (!userId) return;
    write(billingName(userId), pool, storedPoolForm(pool, now()));
    const users = read<string[]>(BILLING_UIDS) ?? [];
    if (!users.includes(userId)) write(BILLING_UIDS, [...users, userId]);
    if (read<string>(BILLING_UID_LAST) !== userId) write(BILLING_UID_LAST, userId);
  }

  /** Every billing pool of every user, both id keys and the billing clocks. */
  function forgetBilling(leases: UsageLeases): void {
    const users = new Set(read<string[]>(BILLING_UIDS) ?? []);
    for (const key of listStoredKeys(USAGE_KEY_PREFIX + BILLING_PREFIX)) users.add(key.slice((USAGE_KEY_PREFIX + BILLING_PREFIX).length));
    for (const name of [...memory.keys()]) if (name.startsWith(BILLING_PREFIX)) memory.delete(name);
    for (const user of users) remove(billingName(user));
    remove(BILLING_UIDS);
    remove(BILLING_UID_LAST);
    leases.release("billing-first");
    leases.release("billing-backfill");
  }

  /** Another window changed the storage: the memory copy of that entry is no longer current. */
  function forgetMemoryOf(storageKey: string | null): void {
    if (storageKey === null) memory.clear();
    else if (storageKey.startsWith(USAGE_KEY_PREFIX)) memory.delete(storageKey.slice(USAGE_KEY_PREFIX.length));
  }

  return { read, write, remove, readPool, writePool, forgetBilling, forgetMemoryOf, lastUserId: () => read<string>(BILLING_UID_LAST) };
}

export type UsageCache = ReturnType<typeof createUsageCache>;

export const LEASE_TIMES = {
  stats: 5 * 60_000,
  rates: 60 * 60_000,
  billingFirst: 60_000,
  billingBackfill: 60 * 60_000,
  usageSync: 60 * 60_000,
} as const;

/**
 * Leases across windows: a clock per name in local storage. Clocks are read from storage every
 * time (never the memory copy), since other windows write them. A clock in the future (this
 * computer's clock was set back, or another window's runs ahead) counts as expired: honouring it
 * would block every fetch until then.
 */
export function createUsageLeases(options: UsageCacheOptions = {}) {
  const now = options.now ?? (() => Date.now());
  const key = (name: string) => `${USAGE_KEY_PREFIX}clock.${name}`;
  return {
    take(name: string, ttlMs: number): boolean {
      const at = readStoredJson(key(name));
      const time = now();
      if (typeof at === "number" && Number.isFinite(at) && at <= time && time - at < ttlMs) return false;
      writeStoredJson(key(name), time);
      return true;
    },
    release(name: string): void {
      removeStoredKey(key(name));
    },
  };
}

export type UsageLeases = ReturnType<typeof createUsageLeases>;

export const usageCache = createUsageCache();
export const usageLeases = createUsageLeases();

/** Forgets every user's billing data (after sign-out, or when the cloud refuses the statement). */
export const forgetBillingData = () => usageCache.forgetBilling(usageLeases);

if (typeof window !== "undefined") {
  window.addEventListener("storage", (event) => usageCache.forgetMemoryOf(event.key));
}
onDesktopSessionCleared(forgetBillingData);

/**
 * Whether to fetch: when forced, when nothing is cached, or when this window took the lease.
 * The lease is taken in every case, so other windows wait for what this one is about to cache;
 * `tookLease` tells the caller to release it after a failure.
 */
export function leaseFetchDecision(leases: UsageLeases, name: string, ttlMs: number, forced: boolean, cached: boolean) {
  const tookLease = leases.take(name, ttlMs);
  return { fetch: forced || !cached || tookLease, tookLease };
}
