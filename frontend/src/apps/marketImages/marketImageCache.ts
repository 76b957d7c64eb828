// The market images held as object URLs, keyed by their daemon asset path. Loads run through a
// few slots, background refreshes share them but never fill them, and entries nobody shows are
// evicted oldest-opened first once the cache holds too many or too many bytes. An object URL is
// revoked only once its entry has left the cache and no image shows it any more.
//
// Pure: the fetch, the object-URL functions and the clock are injected.
import { marketAssetAppId } from "./marketAssetPath";

export interface MarketImageFetchResult {
  blob: Blob;
  /** The answer's ETag, or null. */
  etag: string | null;
  /** The daemon's "x-zuvi-cache" header: "stale" (an old copy: refresh it now), "bypass" (not to
   * be kept once nobody shows it) or anything else. */
  cache: string | null;
}

export interface MarketImageCacheDeps {
  fetch(key: string, options: { fresh: boolean }): Promise<MarketImageFetchResult>;
  createUrl(blob: Blob): string;
  revokeUrl(url: string): void;
  now?: () => number;
}

export interface MarketImageCacheOptions {
  concurrency?: number;
  maxEntries?: number;
  maxBytes?: number;
  refreshIntervalMs?: number;
  maxRefreshes?: number;
}

export const MARKET_IMAGE_CACHE_DEFAULTS: Required<MarketImageCacheOptions> = {
  concurrency: 6,
  maxEntries: 400,
  maxBytes: 48 * 1024 * 1024,
  refreshIntervalMs: 600_000,
  maxRefreshes: 2,
};

export interface MarketImageSnapshot {
  url: string;
  decoded: boolean;
}

export type MarketImageEvent = { kind: "ready"; snapshot: MarketImageSnapshot } | { kind: "failed" };
export type MarketImageListener = (event: MarketImageEvent) => void;

export interface MarketImageHandle {
  /** The image while its entry is ready, else null. */
  snapshot(): MarketImageSnapshot | null;
  /** Starts loading an entry that has not been loaded. */
  load(): void;
  /** Replaces this handle's listener. */
  subscribe(listener: MarketImageListener): void;
  /** The image at `url` has been decoded: the next opener may show it at once. */
  markDecoded(url: string): void;
  /** The image turned out unusable: the entry leaves the cache, the next open fetches again. */
  discard(): void;
  /** Releases the handle (further calls do nothing). */
  close(): void;
}

export interface MarketImageCache {
  open(key: string): MarketImageHandle;
  /** The app's images changed: unshown ones leave the cache, shown ones are refreshed. */
  invalidateApp(appId: string): void;
  clear(): void;
}

type EntryStatus = "idle" | "queued" | "loading" | "ready";

interface Entry {
  key: string;
  appId: string;
  status: EntryStatus;
  etag: string | null;
  size: number;
  cacheable: boolean;
  decoded: boolean;
  stale: boolean;
  checkedAt: number;
  refreshing: boolean;
  refs: number;
  listeners: Set<MarketImageListener>;
  url: string | null;
}

export function createMarketImageCache(deps: MarketImageCacheDeps, options: MarketImageCacheOptions = {}): MarketImageCache {
  const limits = { ...MARKET_IMAGE_CACHE_DEFAULTS, ...options };
  const now = deps.now ?? Date.now;
  // Map order is the opening order: the first entry is the least recently opened.
  const entries = new Map<string, Entry>();
  const loads: Entry[] = [];
  const refreshes: Entry[] = [];
  let running = 0;
  let refreshing = 0;
  let bytes = 0;

  const isCurrent = (entry: Entry) => entries.get(entry.key) === entry;

  function drop(entry: Entry): void {
    if (isCurrent(entry)) {
      entries.delete(entry.key);
      bytes -= entry.size;
    }
    if (entry.refs === 0 && entry.url !== null) {
      deps.revokeUrl(entry.url);
      entry.url = null;
    }
  }

  function trim(): void {
    for (const entry of entries.values()) {
      if (entries.size <= limits.maxEntries && bytes <= limits.maxBytes) return;
      if (entry.status === "ready" && entry.refs === 0) drop(entry);
    }
  }

  function considerRefresh(entry: Entry): void {
    if (entry.status !== "ready" || entry.refreshing) return;
    if (!entry.stale && now() - entry.checkedAt < limits.refreshIntervalMs) return;
    entry.refreshing = true;
    refreshes.push(entry);
    pump();
  }

  function notify(entry: Entry, event: MarketImageEvent): void {
    for (const listener of [...entry.listeners]) listener(event);
  }

  function apply(entry: Entry, result: MarketImageFetchResult, refresh: boolean): void {
    entry.checkedAt = now();
    entry.stale = refresh ? false : entry.stale || result.cache === "stale";
    // Revalidated: the image shown is still the market's.
    if (refresh && result.etag !== null && result.etag === entry.etag) return;
    const url = deps.createUrl(result.blob);
    const previous = entry.url;
    bytes += result.blob.size - entry.size;
    entry.size = result.blob.size;
    entry.etag = result.etag;
    entry.cacheable = result.cache !== "bypass";
    entry.decoded = false;
    entry.status = "ready";
    entry.url = url;
    notify(entry, { kind: "ready", snapshot: { url, decoded: false } });
    if (previous !== null) deps.revokeUrl(previous);
    if (!entry.cacheable && entry.refs === 0) drop(entry);
  }

  function run(entry: Entry, refresh: boolean): void {
    running += 1;
    if (refresh) refreshing += 1;
    else entry.status = "loading";
    Promise.resolve()
      .then(() => deps.fetch(entry.key, { fresh: refresh }))
      .then(
        (result) => {
          if (!isCurrent(entry)) return;
          apply(entry, result, refresh);
          if (!refresh) {
            considerRefresh(entry);
            trim();
          }
        },
        () => {
          if (refresh) {
            // The image shown stays; the next check is a full interval away.
            entry.checkedAt = now();
            entry.stale = false;
            return;
          }
          if (isCurrent(entry)) entries.delete(entry.key);
          entry.status = "idle";
          notify(entry, { kind: "failed" });
        },
      )
      .finally(() => {
        running -= 1;
        if (refresh) {
          refreshing -= 1;
          entry.refreshing = false;
        }
        pump();
      });
  }

  function pump(): void {
    while (running < limits.concurrency) {
      const load = loads.shift();
      if (load) {
        if (!isCurrent(load)) continue;
        if (load.refs === 0) {
          drop(load);
          continue;
        }
        run(load, false);
        continue;
      }
      if (refreshing >= limits.maxRefreshes) return;
      const refresh = refreshes.shift();
      if (!refresh) return;
      // An entry that has left the cache needs no refresh.
      if (!isCurrent(refresh)) {
        refresh.refreshing = false;
        continue;
      }
      run(refresh, true);
    }
  }

  function open(key: string): MarketImageHandle {
    let entry = entries.get(key);
    if (entry) entries.delete(key);
    else {
      entry = {
        key,
        appId: marketAssetAppId(key),
        status: "idle",
        etag: null,
        size: 0,
        cacheable: true,
        decoded: false,
        stale: false,
        checkedAt: 0,
        refreshing: false,
        refs: 0,
        listeners: new Set(),
        url: null,
      };
    }
    entries.set(key, entry);
    entry.refs += 1;
    considerRefresh(entry);

    const held = entry;
    let listener: MarketImageListener | null = null;
    let closed = false;
    return {
      snapshot: () => (held.status === "ready" && held.url !== null ? { url: held.url, decoded: held.decoded } : null),
      load() {
        if (closed || held.status !== "idle" || !isCurrent(held)) return;
        held.status = "queued";
        loads.push(held);
        pump();
      },
      subscribe(next) {
        if (closed) return;
        if (listener) held.listeners.delete(listener);
        listener = next;
        held.listeners.add(next);
      },
      markDecoded(url) {
        if (held.url === url) held.decoded = true;
      },
      discard() {
        if (!closed) drop(held);
      },
      close() {
        if (closed) return;
        closed = true;
        if (listener) held.listeners.delete(listener);
        listener = null;
        held.refs -= 1;
        if (held.refs > 0) return;
        // An entry never loaded holds nothing worth keeping.
        if (!isCurrent(held) || !held.cacheable || held.status === "idle") drop(held);
        else trim();
      },
    };
  }

  function invalidateApp(appId: string): void {
    for (const entry of [...entries.values()]) {
      if (entry.appId !== appId) continue;
      if (entry.refs === 0) drop(entry);
      else {
        entry.stale = true;
        considerRefresh(entry);
      }
    }
  }

  function clear(): void {
    loads.length = 0;
    for (const entry of refreshes.splice(0)) entry.refreshing = false;
    for (const entry of [...entries.values()]) drop(entry);
  }

  return { open, invalidateApp, clear };
}
