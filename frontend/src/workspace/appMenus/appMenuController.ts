// The app pane's menus: which one is open (and for which opening), the access check of the tab
// menu's app, the dialog a menu action opened, the actions themselves and the in-place update of
// an app. The pane, the daemon's app calls and the apps' operations come in as dependencies so
// that tests drive it without a window.
import { createSignal } from "solid-js";
import type { InstalledApp } from "../../apps";
import type { AppPaneController } from "../appPane/appPaneController";
import { pluginTabId, type PaneTab } from "../appPane/paneTabs";
import type { AppMenuDialogProps, AppMenuServices } from "../seams";
import { browserSafeUrl, closeTargets, declaresProviders, tipAuthorName, updateFailureText, UPDATE_FAILED, type MenuState, type TabMenuAction } from "./menuRules";

export const REFRESH_EVENT = "zuvi.ext.tab.refresh";
export const MENU_TEXTS = {
  depsFailed: "更新依赖失败，请稍后重试，或在依赖管理面板查看详情",
  depsPartly: (count: number) => `部分依赖未安装成功（${count} 个），应用可能仍报错；可在依赖管理面板重试`,
  sourceOpened: (via: string) => `已打开源码目录（${via}）`,
  sourceFailed: "打开源码目录失败",
  uninstallFailed: "卸载失败，请稍后再试",
  uninstalled: (name: string) => `已卸载「${name}」`,
  updated: "应用已更新到最新版本",
  unsafeAddress: "该应用的地址不是网页地址，未在浏览器打开",
  browserFailed: "无法打开浏览器",
};

type Pane = Pick<
  AppPaneController,
  "groups" | "apps" | "appNamed" | "appName" | "phaseOf" | "phases" | "patchPhase" | "closeTab" | "removeRightTab" | "reloadApps"
>;

export interface AppMenuDependencies {
  pane: Pane;
  services: AppMenuServices;
  showInForeground(appId: string): Promise<unknown>;
  hideToBackground(appId: string): Promise<unknown>;
  stop(appId: string): Promise<unknown>;
  disable(appId: string): Promise<unknown>;
  uninstall(appId: string): Promise<boolean>;
  uiUrl(appId: string): string;
  openUrl(url: string): Promise<boolean>;
  popOut(tabId: string): Promise<unknown>;
  toast(text: string, level: "success" | "error" | "info"): void;
  dispatch(name: string, detail: unknown): void;
  /** Whether the app pane is still mounted (an update then shows its outcome in the pane). */
  mounted(): boolean;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createAppMenuController(deps: AppMenuDependencies) {
  const { pane, services } = deps;
  const [menu, setMenu] = createSignal<MenuState>(null);
  const [accessState, setAccessState] = createSignal<unknown>(null);
  const [dialog, setDialog] = createSignal<Omit<AppMenuDialogProps, "onClose"> | null>(null);
  const access = services.createAccessCheck((state) => setAccessState(() => state));
  let openings = 0;

  const appOf = (appId: string): InstalledApp | undefined => pane.appNamed(appId);
  const nameOf = (appId: string) => pane.appName(appId) ?? appId;

  function closeMenu(): void {
    if (menu() === null) return;
    setMenu(null);
    access.close();
  }

  /** A right click on a tab: the tab menu for an app tab; any other tab only closes a menu. */
  function openTabMenu(tab: PaneTab, x: number, y: number): void {
    if (tab.kind !== "plugin" || !tab.pluginId) {
      closeMenu();
      return;
    }
    const ownerContext = (openings += 1);
    setMenu({ mode: "tab", x, y, pluginId: tab.pluginId, ownerContext });
    void services.loadSourceInfo(tab.pluginId).catch(() => {});
    access.open(tab.pluginId, ownerContext);
  }

  function openBlankMenu(x: number, y: number): void {
    access.close();
    setMenu({ mode: "blank", x, y });
  }

  /** A new account forgets the menu and what it knew of the access; a renewed token asks again. */
  function accountChanged(kind: "changed" | "refreshed"): void {
    if (kind === "refreshed") {
      access.invalidate();
      return;
    }
    setMenu(null);
    access.close();
    setAccessState(null);
  }

  const managesApp = (appId: string, ownerContext: number) => services.managesApp(accessState(), appId, ownerContext);

  const appTabs = () => pane.groups().right.tabs;
  const closeCounts = (appId: string) => {
    const targets = closeTargets(appTabs(), appId);
    return { left: targets.left.length, right: targets.right.length, others: targets.others.length };
  };

  async function closeOneByOne(appIds: string[]): Promise<void> {
    for (const id of appIds) await pane.closeTab(pluginTabId(id));
  }

  async function installDependencies(appId: string): Promise<void> {
    const answer = await services.installDependencies(appId);
    if (!answer || answer.success === false) deps.toast(MENU_TEXTS.depsFailed, "error");
    else {
      const failed = (answer.data as { failed?: unknown } | undefined)?.failed;
      const count = Array.isArray(failed) ? failed.length : 0;
      if (count > 0) deps.toast(MENU_TEXTS.depsPartly(count), "error");
    }
    deps.dispatch(REFRESH_EVENT, { pluginId: appId });
  }

  async function openInBrowser(appId: string): Promise<void> {
    const url = browserSafeUrl(deps.uiUrl(appId));
    if (!url) {
      deps.toast(MENU_TEXTS.unsafeAddress, "error");
      return;
    }
    if (!(await deps.openUrl(url))) deps.toast(MENU_TEXTS.browserFailed, "error");
  }

  async function uninstall(appId: string): Promise<void> {
    const name = nameOf(appId);
    if (!(await deps.uninstall(appId))) {
      deps.toast(MENU_TEXTS.uninstallFailed, "error");
      return;
    }
    pane.removeRightTab(pluginTabId(appId));
    await pane.reloadApps();
    deps.toast(MENU_TEXTS.uninstalled(name), "success");
  }

  async function revealSource(appId: string): Promise<void> {
    const outcome = await services.revealSource(appId);
    if (outcome.ok) deps.toast(MENU_TEXTS.sourceOpened(outcome.via), "success");
    else deps.toast(outcome.error || MENU_TEXTS.sourceFailed, "error");
  }

  function openDialog(kind: AppMenuDialogProps["kind"], appId: string): void {
    const name = nameOf(appId);
    setDialog({ kind, appId, appName: name, authorName: tipAuthorName(appOf(appId)?.manifest?.author, name) });
  }

  const thenReload = (work: Promise<unknown>) => work.then(() => pane.reloadApps());

  async function perform(action: TabMenuAction, appId: string): Promise<void> {
    const targets = closeTargets(appTabs(), appId);
    switch (action) {
      case "tip":
      case "ai-settings":
        return openDialog(action, appId);
      case "manage-access":
        return openDialog(action, appId);
      case "refresh":
        return deps.dispatch(REFRESH_EVENT, { pluginId: appId });
      case "preview-mobile":
        return services.toggleMobilePreview(appId);
      case "update-deps":
        return installDependencies(appId);
      case "update":
        return updateInPlace(appId);
      case "open-in-browser":
        return openInBrowser(appId);
      case "popout":
        return void (await deps.popOut(pluginTabId(appId)));
      case "reveal-source":
        return revealSource(appId);
      case "background":
        return thenReload(deps.hideToBackground(appId));
      case "hibernate":
        return thenReload(deps.stop(appId));
      case "disable":
        return thenReload(deps.disable(appId));
      case "uninstall":
        return uninstall(appId);
      case "close":
        return pane.closeTab(pluginTabId(appId));
      case "close-left":
        return closeOneByOne(targets.left);
      case "close-right":
        return closeOneByOne(targets.right);
      case "close-others":
        return closeOneByOne(targets.others);
    }
  }

  /** Runs a tab-menu action, the menu closed first; "manage-access" only while the menu is the
   * same opening and the user still manages the app. */
  function run(action: TabMenuAction): void {
    const open = menu();
    if (open?.mode !== "tab") return;
    if (action === "manage-access" && !managesApp(open.pluginId, open.ownerContext)) return;
    closeMenu();
    void perform(action, open.pluginId).catch((error: unknown) => deps.toast(messageOf(error), "error"));
  }

  function toggleFavorite(appId: string): void {
    void services.toggleFavorite(appId).catch((error: unknown) => deps.toast(messageOf(error), "error"));
  }

  const anyUpdating = () => Object.values(pane.phases()).some((phase) => phase.phase === "updating");

  /** Installs the app's marketplace update in place and brings the app back when it still shows;
   * one update at a time across all apps. */
  async function updateInPlace(appId: string): Promise<void> {
    if (anyUpdating()) return;
    const entry = appOf(appId);
    if (!entry) return;
    const previous = pane.phaseOf(appId);
    let installed = previous?.phase === "error" ? previous.installed : false;
    pane.patchPhase(appId, { entry, phase: "updating", installed, closed: false, error: null });
    const visible = () => deps.mounted() && appTabs().some((tab) => tab.id === pluginTabId(appId));
    try {
      let installMessage = "";
      if (!installed) {
        const outcome = await services.installUpdate(appId);
        installed = outcome.ok;
        if (!outcome.ok) installMessage = outcome.error || UPDATE_FAILED;
        pane.patchPhase(appId, { installed });
      }
      let reopenMessage = "";
      let reopenFailed = false;
      if (visible()) {
        try {
          await deps.showInForeground(appId);
        } catch (error) {
          reopenFailed = true;
          reopenMessage = messageOf(error);
        }
      }
      await pane.reloadApps();
      if (visible() && reopenFailed) {
        pane.patchPhase(appId, { phase: "error", error: updateFailureText(installMessage, installed, reopenMessage) });
        return;
      }
      pane.patchPhase(appId, { phase: null, error: null });
      if (installMessage) deps.toast(installMessage, "error");
      else if (visible()) {
        deps.dispatch(REFRESH_EVENT, { pluginId: appId });
        deps.toast(MENU_TEXTS.updated, "success");
      }
    } catch (error) {
      if (visible()) pane.patchPhase(appId, { phase: "error", error: messageOf(error) });
      else pane.patchPhase(appId, { phase: null, error: null });
    }
  }

  /** The tab menu's facts about its app (read inside reactive scopes). */
  function tabFacts(appId: string) {
    const app = appOf(appId);
    const ui = app?.manifest?.ui;
    return {
      name: nameOf(appId),
      status: app?.status,
      favorite: services.isFavorite(appId),
      canTip: services.canTip(appId),
      providers: declaresProviders(app?.manifest?.providers),
      hasMobile: typeof ui?.mobile === "string" && ui.mobile !== "",
      mobileOn: services.mobilePreviewOn(appId),
      update: services.updateFor(appId),
      updating: pane.phaseOf(appId)?.phase === "updating",
      hasSource: services.hasLocalSource(appId),
      counts: closeCounts(appId),
    };
  }

  return {
    menu,
    dialog,
    closeDialog: () => setDialog(null),
    closeMenu,
    openTabMenu,
    openBlankMenu,
    accountChanged,
    managesApp,
    tabFacts,
    run,
    toggleFavorite,
    updateInPlace,
    dispose: () => access.dispose(),
  };
}

export type AppMenuController = ReturnType<typeof createAppMenuController>;
