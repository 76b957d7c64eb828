// Marketplace app updates: the window's store, its texts and the main window's notice.
export { compareVersions, isVersionNewer } from "./versionOrder";
export {
  collectMarketplaceAppUpdates,
  createMarketplaceUpdateStore,
  installMarketplaceAppUpdate,
  marketplaceAppUpdateById,
  marketplaceAppUpdateCount,
  marketplaceAppUpdateInstallingId,
  marketplaceAppUpdates,
  marketplaceAppUpdatesById,
  marketplaceAppUpdatesChecking,
  marketplaceAppUpdatesKnown,
  refreshMarketplaceAppUpdates,
  INSTALL_BUSY_TEXT,
  NO_UPDATE_TEXT,
  type MarketplaceAppUpdate,
  type MarketplaceUpdateStore,
} from "./updateStore";
export { formatMarketplaceUpdateSummary, formatMarketplaceUpdateTooltip } from "./updateText";
export { appUpdateMark, type AppUpdateMark } from "./updateMark";
