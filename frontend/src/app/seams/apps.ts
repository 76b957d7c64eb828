// The mini-apps' client behind the conversation pages' seams: app links for the Markdown
// renderer and the mention field, the daemon's external opener, the marketplace's who-am-I and
// the marketplace's app updates for the home page's attention items and the app tabs' marks, and
// the app tiles' icons of the app home; the app catalogue behind app links, "#" mentions, the
// favourites button and the favourites panel.
import {
  appCatalog,
  appMenuSeam,
  AppTileIcon,
  FavoritesButton,
  FavoritesPanel,
  installedRecord,
  openAppById,
  openAppLink,
  pluginIconUrl,
  refreshAppCatalog,
  showAppActions,
  type CatalogueEntry,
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
import {
  appActionsSeam,
  appCatalogueSeam,
  appLinksSeam,
  appMentionCatalogSeam,
  favoritesButtonSeam,
  openExternalTargetSeam,
  type MentionableApp,
} from "../../conversation/seams/appSeams";
import { appReopenOrderSeam, appsPageSeam, appTabMarksSeam, appTileIconSeam, globalOverlaySeams } from "../../workspace/seams";
import { lazy } from "solid-js";
import { ListMenu } from "../../workspace/sessions/ListMenu";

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

// The apps page is a chunk of its own, loaded on the first visit.
appsPageSeam.fill(lazy(() => import("../../apps/appsPage/AppsPage")));

// The app home's apps to reopen: favourites first, then the newest installs, then by use.
appReopenOrderSeam.fill({ order: reopenCandidates, recordUse: recordAppUsage, sync: syncFavorites });

appCatalogueSeam.fill({ openAppLink, openAppById });
appMenuSeam.fill(ListMenu);
favoritesButtonSeam.fill(FavoritesButton);
globalOverlaySeams.FavoriteAppsPanel.fill(FavoritesPanel);

const isInstalled = (appId: string) => appCatalog().some((entry) => entry.id === appId && entry.installed);
appActionsSeam.fill({
  showAppActions,
  refreshAppCatalog: () => refreshAppCatalog().then(() => undefined),
  isAppInstalled: isInstalled,
});

// Only an installed app's icon can be shown as a plain image: market icons need the local token.
const mentionable = (entry: CatalogueEntry): MentionableApp => ({
  id: entry.id,
  name: entry.name,
  installed: entry.installed,
  ...(entry.installed && installedRecord(entry.id)?.manifest.icon ? { icon: pluginIconUrl(entry.id) } : {}),
});
appMentionCatalogSeam.fill({
  search: async (query) => (await refreshAppCatalog(query)).map(mentionable),
  known: () => appCatalog().map(mentionable),
  ensureLoaded: () => {
    if (appCatalog().length === 0) void refreshAppCatalog().catch(() => undefined);
  },
  openContextMenu: (appId, x, y) => showAppActions(appId, x, y),
});
