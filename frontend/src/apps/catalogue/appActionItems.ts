// The twelve actions of an app's context menu. Each action reports its own failure as an error
// toast with the failure's text; what needs the panel (closing it, a confirmation, the AI
// provider panel) is asked of the caller.
import { copyText } from "../../foundation/bridge/copyText";
import { showToast } from "../../foundation/ui/toast";
import { openExternalTarget, showPluginInForeground, uninstallPlugin } from "../api/installed";
import { fetchMarketApp, installFromMarket } from "../api/market";
import { pluginUiUrl } from "../api/uiUrl";
import { isFavorite, setFavorite } from "../favorites/favorites";
import { loadSourceInfo, localSourcePath, revealAppSource } from "../favorites/sourceInfo";
import { buildAppLink, parseAppLink } from "../links/appLink";
import { isVersionNewer } from "../updates/versionOrder";
import { catalogueEntry, installedRecord, refreshAppCatalog } from "./catalogue";
import { openAppDetails, openAppLink } from "./opening";

export const NOT_INSTALLED_HERE = "此电脑尚未安装该应用";
export const INSTALL_FIRST = "请先安装该应用";

export interface AppMenuItem {
  id: string;
  label: string;
  danger?: boolean;
  onSelect: () => void;
}

export interface AppActionsHost {
  /** Closes the favourites panel (when it is open). */
  closePanel(): void;
  /** Asks the user; resolves true on confirmation. */
  confirm(message: string, confirmLabel: string): Promise<boolean>;
  openProviders(id: string, name: string): void;
}

const fail = (text: string): never => {
  throw new Error(text);
};
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The link the menu opens and copies: the given one when it names this app, else the app's own. */
export function appMenuLink(id: string, href?: string): string {
  const parsed = href ? parseAppLink(href) : null;
  return parsed && parsed.appId === id ? parsed.href : buildAppLink(id);
}

export function buildAppActionItems(id: string, href: string | undefined, host: AppActionsHost): AppMenuItem[] {
  const entry = catalogueEntry(id);
  const installed = entry.installed;
  const link = appMenuLink(id, href);
  const item = (key: string, label: string, run: () => unknown, danger = false): AppMenuItem => ({
    id: key,
    label,
    ...(danger ? { danger } : {}),
    onSelect: () => {
      void (async () => run())().catch((error: unknown) => showToast(messageOf(error), "error"));
    },
  });
  const installedVersion = () => installedRecord(id)?.manifest.version ?? entry.localVersion ?? "";

  return [
    installed
      ? item("open", parseAppLink(link)?.action ? "打开链接" : "打开应用", () => openAppLink(link))
      : item("install", "安装应用", async () => {
          const outcome = await installFromMarket(id, undefined, entry.stage || "release");
          if (!outcome.ok) fail(outcome.error || "安装失败");
          await refreshAppCatalog().catch(() => undefined);
          showToast("应用已安装", "success");
        }),
    item("copy-link", "复制链接", async () => {
      await copyText(link);
      showToast("链接已复制", "success");
    }),
    item("check-update", "检查更新", async () => {
      if (!installed) fail(NOT_INSTALLED_HERE);
      const latest = await fetchMarketApp(id);
      const version = latest.version ?? "";
      if (version && isVersionNewer(installedVersion(), version)) showToast(`发现新版本 ${version}，可在详情中更新`, "success");
      else showToast("没有发现更新版本", "info");
    }),
    item(isFavorite(id) ? "unfavorite" : "favorite", isFavorite(id) ? "取消收藏" : "收藏应用", () => setFavorite(id, !isFavorite(id))),
    item("reinstall", "重新安装", async () => {
      await loadSourceInfo(id);
      const source = localSourcePath(id);
      const outcome = source ? await installFromMarket(id, source, undefined, "local") : await installFromMarket(id, undefined, entry.stage || "release");
      if (!outcome.ok) fail("重新安装失败");
      await refreshAppCatalog().catch(() => undefined);
      showToast("应用已重新安装", "success");
    }),
    item("open-data", "打开数据存储位置", async () => {
      const folder = installed ? installedRecord(id)?.dataDir : undefined;
      if (!folder) return fail(NOT_INSTALLED_HERE);
      const outcome = await openExternalTarget("default-app", folder);
      if (!outcome.ok) fail(outcome.error || "无法打开数据目录");
    }),
    item("browser", "浏览器打开", async () => {
      if (!installed) fail(INSTALL_FIRST);
      await showPluginInForeground(id);
      const outcome = await openExternalTarget("system-browser", pluginUiUrl(id));
      if (!outcome.ok) fail("无法打开浏览器");
    }),
    item("source", "导航到源码", async () => {
      const outcome = await revealAppSource(id);
      if (!outcome.ok) fail(outcome.error);
    }),
    item("ai-settings", "AI 设置", () => (installed ? host.openProviders(id, entry.name) : fail(INSTALL_FIRST))),
    item("details", "详情", () => {
      host.closePanel();
      openAppDetails(id, entry.owned === true);
    }),
    item("reviews", "评论", () => {
      host.closePanel();
      openAppDetails(id, false, true);
    }),
    item(
      "uninstall",
      "卸载",
      async () => {
        if (!installed) fail(NOT_INSTALLED_HERE);
        if (!(await host.confirm(`卸载「${entry.name}」？收藏入口会保留。`, "确认卸载"))) return;
        if (!(await uninstallPlugin(id))) fail("卸载失败");
        await refreshAppCatalog().catch(() => undefined);
        showToast("应用已卸载", "success");
      },
      true,
    ),
  ];
}
