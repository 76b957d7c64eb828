// The page's five lists, loaded together with the update check; a list that fails is logged and
// left empty so the other tabs still show.
import { createSignal } from "solid-js";
import { listPlugins, type InstalledApp } from "../api/installed";
import { fetchLeaderboard, fetchPublishedApps, searchMarket, type MarketItem } from "../api/market";
import { refreshMarketplaceAppUpdates } from "../updates";
import type { SortValue } from "./pageRules";

export function createPageLists(sort: () => SortValue) {
  const [installed, setInstalled] = createSignal<InstalledApp[]>([]);
  const [market, setMarket] = createSignal<MarketItem[]>([]);
  const [leaderboard, setLeaderboard] = createSignal<MarketItem[]>([]);
  const [all, setAll] = createSignal<MarketItem[]>([]);
  const [published, setPublished] = createSignal<MarketItem[]>([]);
  const [loading, setLoading] = createSignal(false);
  let generation = 0;

  function load<T>(what: string, read: () => Promise<T[]>, set: (value: T[]) => void, current: number): Promise<void> {
    return read().then(
      (value) => {
        if (current === generation) set(value);
      },
      (error) => {
        console.error(`[apps] load ${what} failed:`, error);
        if (current === generation) set([]);
      },
    );
  }

  async function reload(): Promise<void> {
    const current = ++generation;
    setLoading(true);
    await Promise.all([
      load("local plugins", listPlugins, setInstalled, current),
      load("market", () => searchMarket(""), setMarket, current),
      load("leaderboard", fetchLeaderboard, setLeaderboard, current),
      load("all", () => searchMarket("", { sort: sort() }), setAll, current),
      load("published", fetchPublishedApps, setPublished, current),
      refreshMarketplaceAppUpdates().catch(() => undefined),
    ]);
    if (current === generation) setLoading(false);
  }

  async function reloadAll(): Promise<void> {
    await load("all", () => searchMarket("", { sort: sort() }), setAll, generation);
  }

  async function reloadInstalled(): Promise<void> {
    await load("local plugins", listPlugins, setInstalled, generation);
  }

  return { installed, market, leaderboard, all, published, loading, reload, reloadAll, reloadInstalled };
}
export type PageLists = ReturnType<typeof createPageLists>;
