// Opening an app, an app link or an app's page in the apps page, and the window events that open
// the favourites panel and an app's context menu. Every caller (replies, the mention field, the
// favourites panel) goes through here, so an app that is not installed always leads to its
// details instead of an error.
import { isValidPluginId } from "../../foundation/daemon";
import { enablePlugin, showPluginInForeground } from "../api/installed";
import { hasUserInterface } from "../favorites/usage";
import { parseAppLink } from "../links/appLink";
import { installedRecord, refreshAppCatalog } from "./catalogue";

export const NO_USER_INTERFACE = "此应用提供命令功能，没有可打开的界面";
export const BAD_APP_LINK = "应用链接格式不正确";

const dispatch = (name: string, detail?: unknown) => window.dispatchEvent(new CustomEvent(name, detail === undefined ? undefined : { detail }));

export function openFavoritesPanel(): void {
  dispatch("zuvi:open-favorites");
}

/** The apps page on the app: its reviews, the published list for an app of one's own, else all. */
export function openAppDetails(id: string, published = false, reviews = false): void {
  if (!isValidPluginId(id)) return;
  dispatch("zuvi:open-apps", {
    tab: published && !reviews ? "published" : "all",
    appId: id,
    ...(reviews ? { section: "reviews" } : {}),
  });
}

export async function openAppById(id: string): Promise<void> {
  // A marketplace that cannot be reached must not keep an installed app from opening: the
  // installed records are taken even when the market half of the refresh failed.
  await refreshAppCatalog().catch(() => undefined);
  const app = installedRecord(id);
  if (!app) {
    openAppDetails(id);
    return;
  }
  if (!hasUserInterface(app)) throw new Error(NO_USER_INTERFACE);
  if (app.status === "disabled") await enablePlugin(id);
  await showPluginInForeground(id);
  window.dispatchEvent(new CustomEvent("zuvi:ext.focus", { detail: { pluginId: id }, bubbles: false }));
}

export async function openAppLink(link: string): Promise<void> {
  const parsed = parseAppLink(link);
  if (!parsed) throw new Error(BAD_APP_LINK);
  const { requestDesktopAppLink } = await import("../links/appLinkHost");
  try {
    await requestDesktopAppLink(parsed.href);
  } catch (error) {
    const code = error instanceof Error ? error.message : "";
    if (code === "app_not_installed") return openAppDetails(parsed.appId);
    if (code === "app_link_unavailable") return openAppById(parsed.appId);
    throw error;
  }
}

export function showAppActions(id: string, x: number, y: number, href?: string): void {
  if (!isValidPluginId(id)) return;
  dispatch("zuvi:app-actions", { id, x, y, href });
}
