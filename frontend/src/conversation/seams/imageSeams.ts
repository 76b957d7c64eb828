// Seams to the image previews of the composer work: the asset URL cache (signed, short-lived
// URLs of engine images) and the window's image lightbox. Until they land the cache keeps
// nothing (every image asks the engine for its URL) and the lightbox is not there.
import { createSeam, placeholderCall } from "./seam";

export interface AssetImageRef {
  assetId?: string;
  url?: string;
}

export type AssetUrlFetcher = (assetId: string) => Promise<{ url?: unknown; expiresAt?: unknown }>;

export interface AssetUrlCache {
  cachedAssetUrl(scope: string, image: AssetImageRef): string | undefined;
  resolveAssetUrl(scope: string, image: AssetImageRef, fetchUrl: AssetUrlFetcher): Promise<string>;
  primeAssetUrl(scope: string, assetId: string, url: string, expiresAt: number): void;
  dropAssetUrl(scope: string, assetId: string, url?: string): void;
}

const ASSET_ID = /^[0-9a-f]{64}$/;

export const assetUrlCacheSeam = createSeam<AssetUrlCache>("assetUrlCache", "functions", "the image asset URL cache", {
  cachedAssetUrl: (_scope, image) => (image.assetId && ASSET_ID.test(image.assetId) ? undefined : image.url),
  async resolveAssetUrl(_scope, image, fetchUrl) {
    if (!image.assetId || !ASSET_ID.test(image.assetId)) {
      if (image.url) return image.url;
      throw new Error("attachment.preview_unavailable");
    }
    const answer = await fetchUrl(image.assetId);
    if (typeof answer?.url !== "string" || !answer.url) throw new Error("attachment.preview_unavailable");
    return answer.url;
  },
  primeAssetUrl: () => {},
  dropAssetUrl: () => {},
});

export interface LightboxItem {
  url: string;
  name?: string;
  path?: string;
}

export type OpenImageLightbox = (url: string, name?: string, options?: { items?: LightboxItem[]; index?: number; path?: string }) => void;

const LIGHTBOX_COMING = "the image lightbox";
export const imageLightboxSeam = createSeam<OpenImageLightbox>("imageLightbox", "function", LIGHTBOX_COMING, () =>
  placeholderCall("imageLightbox", LIGHTBOX_COMING),
);
