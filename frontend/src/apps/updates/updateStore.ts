// The window's list of installed marketplace apps that have a newer release, checked one run at
// a time, and the install of one update at a time. The app pane's update marks, the apps page and
// the update notice all read this one store.
import { createMemo, createRoot, createSignal } from "solid-js";
import { installFromMarket, searchMarket, type InstallOutcome, type MarketItem } from "../api";
import { errorMessage } from "../api/request";
import { compareVersions, isVersionNewer } from "./versionOrder";

export interface MarketplaceAppUpdate {
  id: string;
  name: string;
  localVersion: string;
  latestVersion: string;
  stage: string;
  source?: string;
  localPath?: string;
}

export type UpdateInstallOutcome = InstallOutcome | { ok: false; error: string };

export const NO_UPDATE_TEXT = "当前应用没有可用更新";
export const INSTALL_BUSY_TEXT = "已有应用正在更新，请稍后再试";

const byName = new Intl.Collator(undefined, { sensitivity: "base" });
const text = (value: unknown) => (typeof value === "string" ? value : undefined);

/** One record per installed app with a newer market version (the newest one), sorted by name. */
export function collectMarketplaceAppUpdates(items: readonly MarketItem[]): MarketplaceAppUpdate[] {
  const newest = new Map<string, MarketplaceAppUpdate>();
  for (const item of items) {
    const local = text(item.localVersion);
    const offered = text(item.version);
    if (item.installed !== true || !local || !offered || !isVersionNewer(local, offered)) continue;
    const known = newest.get(item.id);
    if (known && compareVersions(known.latestVersion, offered) >= 0) continue;
    newest.set(item.id, {
      id: item.id,
      name: item.name,
      localVersion: local,
      latestVersion: offered,
      stage: text(item.stage) ?? "release",
      ...(text(item.source) !== undefined ? { source: text(item.source) } : {}),
      ...(text(item.localPath) !== undefined ? { localPath: text(item.localPath) } : {}),
    });
  }
  return [...newest.values()].sort((a, b) => byName.compare(a.name, b.name));
}

export interface UpdateStoreDeps {
  search(query: string, stage?: string): Promise<MarketItem[]>;
  install(id: string, localPath?: string, stage?: string, source?: string): Promise<InstallOutcome>;
  now(): number;
}

export function createMarketplaceUpdateStore(deps: UpdateStoreDeps) {
  return createRoot(() => {
    const [updates, setUpdates] = createSignal<readonly MarketplaceAppUpdate[]>([]);
    const [checking, setChecking] = createSignal(false);
    const [installingId, setInstallingId] = createSignal<string | null>(null);
    const [lastCheckAt, setLastCheckAt] = createSignal(0);
    const [lastCheckFailed, setLastCheckFailed] = createSignal(false);
    const byId = createMemo(() => new Map(updates().map((update) => [update.id, update])));
    let running: Promise<readonly MarketplaceAppUpdate[]> | null = null;

    async function check(): Promise<readonly MarketplaceAppUpdate[]> {
      setChecking(true);
      try {
        let items = await deps.search("", "release");
        if (items.length === 0) items = await deps.search("");
        const list = collectMarketplaceAppUpdates(items);
        setUpdates(list);
        setLastCheckAt(deps.now());
        setLastCheckFailed(false);
        return list;
      } catch (error) {
        setLastCheckFailed(true);
        console.warn("[Zuvi] failed to check marketplace app updates:", error);
        return updates();
      } finally {
        setChecking(false);
      }
    }

    /** One check at a time; a caller during a check shares it. */
    function refresh(): Promise<readonly MarketplaceAppUpdate[]> {
      running ??= check().finally(() => (running = null));
      return running;
    }

    async function install(id: string): Promise<UpdateInstallOutcome> {
      const update = byId().get(id);
      if (!update) return { ok: false, error: NO_UPDATE_TEXT };
      if (installingId() !== null) return { ok: false, error: INSTALL_BUSY_TEXT };
      setInstallingId(id);
      try {
        const outcome = await deps.install(id, update.localPath, update.stage || "release", update.source);
        if (outcome.ok) await refresh();
        return outcome;
      } catch (error) {
        return { ok: false, error: errorMessage(error) };
      } finally {
        setInstallingId(null);
      }
    }

    return {
      updates,
      checking,
      installingId,
      lastCheckAt,
      count: () => updates().length,
      byId,
      updateFor: (id: string) => byId().get(id),
      /** A check has succeeded and the last one did not fail. */
      known: () => lastCheckAt() > 0 && !lastCheckFailed(),
      refresh,
      install,
    };
  });
}

export type MarketplaceUpdateStore = ReturnType<typeof createMarketplaceUpdateStore>;

const windowStore = createMarketplaceUpdateStore({
  search: (query, stage) => searchMarket(query, stage ? { stage } : {}),
  install: installFromMarket,
  now: () => Date.now(),
});

export const marketplaceAppUpdates = windowStore.updates;
export const marketplaceAppUpdatesChecking = windowStore.checking;
export const marketplaceAppUpdateInstallingId = windowStore.installingId;
export const marketplaceAppUpdateCount = windowStore.count;
export const marketplaceAppUpdatesById = windowStore.byId;
export const marketplaceAppUpdatesKnown = windowStore.known;
export const marketplaceAppUpdateById = (id: string): MarketplaceAppUpdate | undefined => windowStore.updateFor(id);
export const refreshMarketplaceAppUpdates = windowStore.refresh;
export const installMarketplaceAppUpdate = windowStore.install;
export const windowMarketplaceUpdateStore = windowStore;
