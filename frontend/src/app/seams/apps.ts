// The mini-apps' client behind the conversation pages' seams: app links for the Markdown
// renderer and the mention field, the daemon's external opener, the marketplace's who-am-I and
// the marketplace's app updates for the home page's attention items and the app tabs' marks, and
// the app tiles' icons of the app home.
import {
  AppTileIcon,
  fetchWhoami,
  isPrivateApp,
  marketplaceAppUpdateById,
  marketplaceAppUpdatesKnown,
  openExternalTarget,
  parseAppLink,
  recordAppUsage,
  refreshMarketplaceAppUpdates,
  reopenCandidates,
  syncFavorites,
} from "../../apps";
import { appUpdatesSeam, whoamiSeam } from "../../conversation/home/seams";
import { appLinksSeam, openExternalTargetSeam } from "../../conversation/seams/appSeams";
import { appReopenOrderSeam, appTabMarksSeam, appTileIconSeam } from "../../workspace/seams";

appLinksSeam.fill({ parseAppLink });
openExternalTargetSeam.fill(openExternalTarget);
whoamiSeam.fill(fetchWhoami);
appUpdatesSeam.fill(async () => {
  const list = await refreshMarketplaceAppUpdates();
  return {
    items: list.map(({ id, name, localVersion, latestVersion }) => ({ id, name, localVersion, latestVersion })),
    known: marketplaceAppUpdatesKnown(),
  };
});

appTabMarksSeam.fill({
  hasUpdate: (pluginId) => marketplaceAppUpdateById(pluginId) !== undefined,
  isPrivate: isPrivateApp,
});

appTileIconSeam.fill(AppTileIcon);

// The app home's apps to reopen: favourites first, then the newest installs, then by use.
appReopenOrderSeam.fill({ order: reopenCandidates, recordUse: recordAppUsage, sync: syncFavorites });
