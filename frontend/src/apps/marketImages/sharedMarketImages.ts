// The window's one market image cache, fetching through the daemon with the local token.
import { daemonFetch } from "../../foundation/daemon";
import { createMarketImageCache, type MarketImageCache, type MarketImageFetchResult } from "./marketImageCache";

export const MARKET_IMAGE_TIMEOUT_MS = 45_000;

/** One asset path through the daemon (at the address the shell names); the time-out covers the
 * body too. */
export async function fetchMarketImage(key: string, options: { fresh: boolean }): Promise<MarketImageFetchResult> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException("image request timed out", "TimeoutError")), MARKET_IMAGE_TIMEOUT_MS);
  try {
    // The path, not a full address: the daemon's address may not be known before the shell tells it.
    const response = await daemonFetch(options.fresh ? `${key}&fresh=1` : key, { signal: controller.signal });
    if (!response.ok) throw new Error(`image unavailable (${response.status})`);
    const blob = await response.blob();
    return { blob, etag: response.headers.get("etag"), cache: response.headers.get("x-zuvi-cache") };
  } finally {
    clearTimeout(timer);
  }
}

let shared: MarketImageCache | null = null;

/** The shared cache, made on first use. */
export function marketImageCache(): MarketImageCache {
  shared ??= createMarketImageCache({
    fetch: fetchMarketImage,
    createUrl: (blob) => URL.createObjectURL(blob),
    revokeUrl: (url) => URL.revokeObjectURL(url),
  });
  return shared;
}

/** After an icon or screenshot upload: the app's images are fetched anew. */
export function invalidateMarketImages(appId: string): void {
  shared?.invalidateApp(appId);
}
