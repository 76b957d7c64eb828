// Small process-wide caches the error card shows for a provider: its accounts (a plain load and a
// probe that actually tries them, each kept 60 s), its API-key pool, and its credential-rotation
// history with the time the user last looked at it.
import { createSignal } from "solid-js";
import { readStoredJson, writeStoredJson } from "../../../foundation/bridge/storage";
import { agentApi } from "../../../foundation/engine/agentApi";
import { isRecord } from "../engineEvent";

export const ACCOUNTS_FRESH_MS = 60_000;
export const ROTATION_SEEN_KEY = "zuvi_rotation_history_seen";

type Call = (...args: unknown[]) => Promise<unknown>;
const api = agentApi as unknown as Record<string, Call>;

export interface ProviderAccountsEntry {
  accounts: unknown[];
  probed: boolean;
  probedAt: number;
}

export interface ProviderCacheDeps {
  now(): number;
  getAccounts(providerId: string, probe: boolean): Promise<unknown>;
  getKeyPool(providerId: string): Promise<unknown>;
  getRotationHistory(providerId: string): Promise<unknown>;
}

const accountsOf = (answer: unknown): unknown[] =>
  Array.isArray(answer) ? answer : isRecord(answer) && Array.isArray(answer.accounts) ? answer.accounts : [];

export function createProviderCaches(deps: ProviderCacheDeps) {
  const [version, setVersion] = createSignal(0);
  const changed = () => setVersion((value) => value + 1);
  const accounts = new Map<string, ProviderAccountsEntry>();
  const accountErrors = new Set<string>();
  const keyPools = new Map<string, { current: unknown; keys: unknown[] }>();
  const keyErrors = new Set<string>();
  const histories = new Map<string, Record<string, unknown>[]>();
  const flights = new Map<string, Promise<void>>();

  function single(key: string, run: () => Promise<void>): Promise<void> {
    const running = flights.get(key);
    if (running) return running;
    const flight = run().finally(() => flights.delete(key));
    flights.set(key, flight);
    return flight;
  }

  const plainLoad = (providerId: string) =>
    single(`plain:${providerId}`, async () => {
      try {
        const answer = await deps.getAccounts(providerId, false);
        const kept = accounts.get(providerId);
        if (!(kept?.probed && deps.now() - kept.probedAt < ACCOUNTS_FRESH_MS)) {
          accounts.set(providerId, { accounts: accountsOf(answer), probed: false, probedAt: 0 });
        }
        accountErrors.delete(providerId);
      } catch {
        accountErrors.add(providerId);
      }
      changed();
    });

  const probe = (providerId: string, force = false) => {
    const kept = accounts.get(providerId);
    if (!force && kept?.probed && deps.now() - kept.probedAt < ACCOUNTS_FRESH_MS) return Promise.resolve();
    return single(`probe:${providerId}`, async () => {
      try {
        const answer = await deps.getAccounts(providerId, true);
        accounts.set(providerId, { accounts: accountsOf(answer), probed: true, probedAt: deps.now() });
        changed();
      } catch {
        // A failed probe leaves what the plain load found.
      }
    });
  };

  const loadKeyPool = (providerId: string) =>
    single(`keys:${providerId}`, async () => {
      try {
        const answer = await deps.getKeyPool(providerId);
        const record = isRecord(answer) ? answer : {};
        keyPools.set(providerId, { current: record.current ?? null, keys: Array.isArray(record.keys) ? record.keys : [] });
        keyErrors.delete(providerId);
      } catch {
        keyErrors.add(providerId);
      }
      changed();
    });

  const loadRotationHistory = (providerId: string) =>
    single(`history:${providerId}`, async () => {
      try {
        const answer = await deps.getRotationHistory(providerId);
        const records = isRecord(answer) && Array.isArray(answer.records) ? answer.records.filter(isRecord) : [];
        histories.set(providerId, records);
        changed();
      } catch {
        // The history stays as it was.
      }
    });

  function seenTimes(): Record<string, number> {
    const stored = readStoredJson(ROTATION_SEEN_KEY);
    const times: Record<string, number> = {};
    if (isRecord(stored)) for (const [id, value] of Object.entries(stored)) if (typeof value === "number" && Number.isFinite(value)) times[id] = value;
    return times;
  }

  const newestTs = (records: Record<string, unknown>[]) =>
    records.reduce<number | null>((newest, record) => (typeof record.ts === "number" && (newest === null || record.ts > newest) ? record.ts : newest), null);

  return {
    loadAccounts: async (providerId: string, forceProbe = false) => {
      await Promise.all([plainLoad(providerId), probe(providerId, forceProbe)]);
    },
    refresh: async (providerId: string) => {
      await Promise.all([plainLoad(providerId), probe(providerId, true), loadKeyPool(providerId)]);
    },
    loadKeyPool,
    loadRotationHistory,
    accounts: (providerId: string) => (version(), accounts.get(providerId) ?? null),
    accountsFailed: (providerId: string) => (version(), accountErrors.has(providerId)),
    keyPool: (providerId: string) => (version(), keyPools.get(providerId) ?? null),
    keyPoolFailed: (providerId: string) => (version(), keyErrors.has(providerId)),
    rotationHistory: (providerId: string) => (version(), histories.get(providerId) ?? []),
    markRotationHistorySeen(providerId: string): void {
      const times = seenTimes();
      times[providerId] = newestTs(histories.get(providerId) ?? []) ?? deps.now();
      writeStoredJson(ROTATION_SEEN_KEY, times);
      changed();
    },
    unseenRotations(providerId: string): number {
      version();
      const seen = seenTimes()[providerId];
      if (seen === undefined) return 0;
      return (histories.get(providerId) ?? []).filter((record) => typeof record.ts === "number" && record.ts > seen).length;
    },
  };
}

export type ProviderCaches = ReturnType<typeof createProviderCaches>;

let windowCaches: ProviderCaches | null = null;

/** The page's caches over the engine client. */
export function providerCaches(): ProviderCaches {
  windowCaches ??= createProviderCaches({
    now: () => Date.now(),
    getAccounts: (providerId, probe) => (probe ? api.getProviderAccounts!(providerId, {}) : api.getProviderAccounts!(providerId, { probe: false })),
    getKeyPool: (providerId) => api.getApiKeyPool!(providerId),
    getRotationHistory: (providerId) => api.getCredentialRotationHistory!(providerId),
  });
  return windowCaches;
}
