// Market icons and screenshots through the daemon's asset path, held in one bounded cache.
export { marketAssetPath, ICON_WIDTH, SCREENSHOT_WIDTH, type MarketAssetOptions } from "./marketAssetPath";
export {
  createMarketImageCache,
  MARKET_IMAGE_CACHE_DEFAULTS,
  type MarketImageCache,
  type MarketImageCacheDeps,
  type MarketImageCacheOptions,
  type MarketImageEvent,
  type MarketImageFetchResult,
  type MarketImageHandle,
  type MarketImageSnapshot,
} from "./marketImageCache";
export { invalidateMarketImages, marketImageCache } from "./sharedMarketImages";
export { MarketImage, type MarketImageProps, type MarketImageState } from "./MarketImage";
export { AppTileIcon, APP_TILE_ICON_SIZE, type AppTileIconProps } from "./AppTileIcon";
