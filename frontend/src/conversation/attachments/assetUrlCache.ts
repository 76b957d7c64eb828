// Signed image URLs of engine assets: one process-wide cache in least-recently-used order, keyed
// by engine base URL and asset id. A URL counts as expired ten minutes before the engine says, so
// a picture is never shown from a URL about to stop working. Requests for the same key share one
// engine call.
import { agentApi, isAssetId } from "../../foundation/engine";
import type { PromptAttachment } from "./types";

export const ASSET_URL_CACHE_LIMIT = 512;
export const ASSET_URL_EXPIRY_MARGIN_MS = 600_000;
export const PREVIEW_UNAVAILABLE = "attachment.preview_unavailable";

/** A cached URL, or (expiresAt 0) the request that is fetching one. */
export type AssetUrlEntry = { url: string; expiresAt: number; pending?: undefined } | { expiresAt: 0; pending: Promise<string> };

/** What the engine answers for an asset: the signed URL and when it stops working. */
export interface SignedAssetUrl {
  url?: unknown;
  expiresAt?: unknown;
}
export type AssetUrlFetcher = (assetId: string) => Promise<SignedAssetUrl | null | undefined>;

type PreviewSource = Pick<PromptAttachment, "url" | "assetId">;

export class AssetUrlCache {
  private readonly entries = new Map<string, AssetUrlEntry>();

  constructor(
    readonly limit = ASSET_URL_CACHE_LIMIT,
    readonly now: () => number = Date.now,
  ) {}

  get size(): number {
    return this.entries.size;
  }

  /** The entry, moved to the newest end. */
  get(key: string): AssetUrlEntry | undefined {
    const entry = this.entries.get(key);
    if (entry) {
      this.entries.delete(key);
      this.entries.set(key, entry);
    }
    return entry;
  }

  /** Stores at the newest end, dropping the oldest entries beyond the limit. */
  set(key: string, entry: AssetUrlEntry): void {
    this.entries.delete(key);
    this.entries.set(key, entry);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
  }

  /** Looks without reordering: for checks that must not change what is dropped next. */
  peek(key: string): AssetUrlEntry | undefined {
    return this.entries.get(key);
  }

  delete(key: string): void {
    this.entries.delete(key);
  }

  clear(): void {
    this.entries.clear();
  }

  isFresh(expiresAt: number): boolean {
    return expiresAt - ASSET_URL_EXPIRY_MARGIN_MS > this.now();
  }
}

let cache = new AssetUrlCache();

export const assetUrlKey = (scope: string, assetId: string): string => `${scope}|${assetId}`;

/** The window's cache; tests swap in one with their own clock and give back the previous. */
export function replaceAssetUrlCacheForTests(next: AssetUrlCache): AssetUrlCache {
  const previous = cache;
  cache = next;
  return previous;
}

const ownUrl = (attachment: PreviewSource): string | undefined => attachment.url || undefined;

/**
 * The URL to show right away: the attachment's own URL when it names no asset, else a cached URL
 * that is still fresh. An expired entry is dropped; a running request is left alone (it is not
 * expired, only not there yet).
 */
export function cachedAssetUrl(scope: string, attachment: PreviewSource): string | undefined {
  if (!isAssetId(attachment.assetId)) return ownUrl(attachment);
  const key = assetUrlKey(scope, attachment.assetId);
  const entry = cache.get(key);
  if (!entry || entry.pending) return undefined;
  if (cache.isFresh(entry.expiresAt)) return entry.url;
  cache.delete(key);
  return undefined;
}

const defaultFetcher: AssetUrlFetcher = (assetId) => agentApi.getImageAssetUrl!(assetId);

/**
 * The URL of an attachment's picture. Without an asset id, its own URL (none: the error
 * "attachment.preview_unavailable"); with one, a fresh cached URL, the request already running
 * for it, or a new request through `fetchUrl`.
 */
export function resolveAssetUrl(scope: string, attachment: PreviewSource, fetchUrl: AssetUrlFetcher = defaultFetcher): Promise<string> {
  const assetId = attachment.assetId;
  if (!isAssetId(assetId)) {
    const url = ownUrl(attachment);
    return url ? Promise.resolve(url) : Promise.reject(new Error(PREVIEW_UNAVAILABLE));
  }
  const key = assetUrlKey(scope, assetId);
  const entry = cache.get(key);
  if (entry?.pending) return entry.pending;
  if (entry && cache.isFresh(entry.expiresAt)) return Promise.resolve(entry.url);

  const pending: Promise<string> = Promise.resolve()
    .then(() => fetchUrl(assetId))
    .then((answer) => {
      const url = typeof answer?.url === "string" ? answer.url : "";
      if (!url) throw new Error(PREVIEW_UNAVAILABLE);
      const expiresAt = answer?.expiresAt;
      // A URL stored meanwhile from elsewhere (primed, or the entry dropped) wins over this answer.
      if (cache.peek(key)?.pending === pending) {
        if (typeof expiresAt === "number" && Number.isFinite(expiresAt)) cache.set(key, { url, expiresAt });
        else cache.delete(key);
      }
      return url;
    });
  cache.set(key, { expiresAt: 0, pending });
  pending.catch(() => {
    if (cache.peek(key)?.pending === pending) cache.delete(key);
  });
  return pending;
}

/** Stores a URL known from elsewhere (say a transcript) while it has more than the margin left. */
export function primeAssetUrl(scope: string, assetId: string, url: string, expiresAt: number): void {
  if (!isAssetId(assetId) || !url || !Number.isFinite(expiresAt) || !cache.isFresh(expiresAt)) return;
  cache.set(assetUrlKey(scope, assetId), { url, expiresAt });
}

/** Forgets an asset's URL: only when it is `url`, or whatever it is when no `url` is given. */
export function dropAssetUrl(scope: string, assetId: string, url?: string): void {
  const key = assetUrlKey(scope, assetId);
  const entry = cache.peek(key);
  if (!entry) return;
  if (url === undefined || (!entry.pending && entry.url === url)) cache.delete(key);
}
