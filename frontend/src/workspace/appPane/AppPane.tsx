// The app pane: its tab strip and the content of the active tab (an app, a built-in pane, the
// blank placeholder or the app home), wired to the daemon, the window's events and the split.
import { createEffect, createMemo, For, Match, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import {
  getPlugin,
  hidePluginToBackground,
  listPluginsOrThrow,
  searchMarket,
  showPluginInForeground,
  stopPlugin,
  type MarketItem,
} from "../../apps";
import { isDesktopRuntime, readStoredString, writeStoredString } from "../../foundation/bridge";
import { extensionChangeCounter, isValidPluginId, subscribeDaemonEvents } from "../../foundation/daemon";
import { onAccessTokenChange, ownerGeneration } from "../../foundation/engine";
import { currentLanguage, translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import { appHostSeam, appMobilePreviewsSeam, appReopenOrderSeam, friendsPaneSeam } from "../seams";
import { splitControls } from "../split/splitControls";
import { AppHome } from "./AppHome";
import { createAppPaneController, hasUi } from "./appPaneController";
import { appPaneHooks } from "./paneHooks";
import { popoutRegistry, useMainPopouts } from "../popout/useMainPopouts";
import { tabTitle, type PaneTab } from "./paneTabs";
import { TabStrip } from "./TabStrip";
import { AppMenus } from "../appMenus/AppMenus";
import "./appPane.css";

export function AppPane(): JSX.Element {
  let root: HTMLDivElement | undefined;
  const controller = createAppPaneController({
    listPluginsOrThrow,
    getPlugin,
    showPluginInForeground,
    hidePluginToBackground,
    stopPlugin,
    readStored: (key) => readStoredString(key),
    writeStored: (key, text) => writeStoredString(key, text),
    setPaneOpen(open) {
      const split = splitControls();
      if (!split || split.isAppPaneOpen() === open) return;
      split.toggleAppPane();
      if (!open) window.dispatchEvent(new CustomEvent("zuvi:exit-preview-fullscreen"));
    },
    isPaneOpen: () => splitControls()?.isAppPaneOpen() ?? false,
    revealPane: () => splitControls()?.revealAppPane(),
    focusPopoutTab: (pluginId) => appPaneHooks().focusPopoutTab?.(pluginId) === true,
    heldInPopout: (tabId) => isDesktopRuntime() && popoutRegistry.windowOfTab(tabId) !== undefined,
    showMobilePreview: (pluginId) => appMobilePreviewsSeam.get().show(pluginId),
    setTimeout: (run, ms) => window.setTimeout(run, ms),
    clearTimeout: (handle) => window.clearTimeout(handle as number),
  });

  const popouts = useMainPopouts(controller, () => root);
  const title = (tab: PaneTab) => tabTitle(tab, currentLanguage(), controller.appName);
  const updating = (tab: PaneTab) => tab.kind === "plugin" && !!tab.pluginId && controller.phaseOf(tab.pluginId)?.phase === "updating";
  const rightTabs = () => controller.groups().right.tabs;
  const builtinTabs = createMemo(() => rightTabs().filter((tab) => tab.kind === "builtin"));
  const active = controller.activeRightTab;

  // Reading the counter keeps the daemon's "ext.ui.show" focusing apps; each change reloads the list.
  const changes = extensionChangeCounter();
  createEffect((previous: number | undefined) => {
    const count = changes();
    if (previous !== undefined && count !== previous) void controller.reloadApps();
    return count;
  });

  // Only the active app may keep its mobile preview, and only while the pane shows.
  let standalone = false;
  const previewOwner = () => {
    const tab = active();
    const open = splitControls()?.isAppPaneOpen() ?? false;
    return open && tab?.kind === "plugin" && tab.pluginId ? tab.pluginId : null;
  };
  createEffect(() => appMobilePreviewsSeam.get().keepOnly(standalone ? null : previewOwner()));

  async function reopen(appId: string): Promise<void> {
    try {
      await showPluginInForeground(appId);
    } catch (error) {
      showToast(error instanceof Error ? error.message : String(error), "error");
      return;
    }
    appReopenOrderSeam.get().recordUse(appId);
    await controller.reloadApps();
    controller.openAppTab(appId);
  }

  function openMarketItem(item: MarketItem): void {
    const installed = controller.appNamed(item.id);
    if (installed && hasUi(installed)) void reopen(item.id);
    else window.dispatchEvent(new CustomEvent("zuvi:open-apps", { detail: { appId: item.id } }));
  }

  onMount(() => {
    // The favourites lead the apps to reopen: bring this window's copy up to date with the
    // account's (a failure leaves the order as this window knows it).
    void appReopenOrderSeam.get().sync().catch(() => {});
    const onFocus = (event: Event) => {
      const pluginId = (event as CustomEvent).detail?.pluginId;
      if (isValidPluginId(pluginId)) controller.focusApp(pluginId);
    };
    const onBuiltin = (event: Event) => controller.openBuiltinPane((event as CustomEvent).detail);
    const onStandalone = (event: Event) => {
      standalone = (event as CustomEvent<{ standalone?: unknown }>).detail?.standalone === true;
      appMobilePreviewsSeam.get().keepOnly(standalone ? null : previewOwner());
    };
    window.addEventListener("zuvi:ext.focus", onFocus);
    window.addEventListener("zuvi:openBuiltinPane", onBuiltin);
    window.addEventListener("zuvi:standaloneMainView", onStandalone);
    const stopDaemon = subscribeDaemonEvents((event) => controller.onDaemonEvent(event, isValidPluginId));
    let generation = ownerGeneration();
    const stopAccount = onAccessTokenChange(() => {
      const next = ownerGeneration();
      appPaneHooks().accountChanged?.(next !== generation ? "changed" : "refreshed");
      generation = next;
    });
    void controller.reloadApps();
    void searchMarket("", { sort: "downloads_desc" })
      .then((items) => controller.setMarketTop(items.slice(0, 5)))
      .catch(() => {});
    onCleanup(() => {
      window.removeEventListener("zuvi:ext.focus", onFocus);
      window.removeEventListener("zuvi:openBuiltinPane", onBuiltin);
      window.removeEventListener("zuvi:standaloneMainView", onStandalone);
      stopDaemon();
      stopAccount();
      controller.dispose();
    });
  });

  const activePlugin = () => {
    const tab = active();
    return tab?.kind === "plugin" && tab.pluginId ? tab.pluginId : null;
  };
  const activePhase = () => {
    const id = activePlugin();
    return id ? controller.phaseOf(id) : undefined;
  };

  return (
    <div ref={root} class="zuvi-app-pane" data-testid="app-pane">
      <AppMenus pane={controller} reopen={(id) => void reopen(id)} />
      <TabStrip
        tabs={rightTabs()}
        activeTabId={controller.groups().right.activeTabId}
        title={title}
        updating={updating}
        onActivate={controller.activate}
        onClose={(id) => void controller.closeTab(id)}
        onMove={controller.moveTab}
        pane={() => root}
        appRecord={controller.appNamed}
        dockTarget={popouts.dockTarget()}
      />
      <Show when={popouts.ghost()}>
        {(ghost) => (
          <div class="zuvi-popout-ghost" style={{ left: `${ghost().left}px`, top: `${ghost().top}px`, width: `${ghost().width}px` }} aria-hidden="true">
            {(() => {
              const tab = controller.groups().right.tabs.find((candidate) => candidate.id === ghost().tabId);
              return tab ? title(tab) : "";
            })()}
          </div>
        )}
      </Show>
      <div class="zuvi-app-pane-content">
        <For each={builtinTabs()}>
          {(tab) => (
            <div class="zuvi-app-pane-builtin" data-builtin-pane={tab.builtinId} hidden={active()?.id !== tab.id}>
              <Dynamic component={friendsPaneSeam.get()} active={active()?.id === tab.id} peerRequest={controller.peerRequest()} />
            </div>
          )}
        </For>
        <Switch>
          <Match when={!active()}>
            <AppHome
              marketTop={controller.marketTop()}
              installedApp={controller.appNamed}
              candidates={appReopenOrderSeam.get().order(controller.apps())}
              onOpenMarketItem={openMarketItem}
              onReopen={(id) => void reopen(id)}
            />
          </Match>
          <Match when={active()?.kind === "blank"}>
            <div class="zuvi-app-pane-placeholder">
              <h2>{translate("appPane.blankTitle")}</h2>
              <p>{translate("appPane.blankText")}</p>
            </div>
          </Match>
          <Match when={activePlugin() && activePhase()?.phase === "updating"}>
            <div class="zuvi-app-pane-placeholder" aria-busy="true">
              <span class="zuvi-pane-tab-spinner" aria-hidden="true" />
              <p>{translate("appPane.updating", { name: controller.appName(activePlugin()!) ?? activePlugin()! })}</p>
            </div>
          </Match>
          <Match when={activePlugin() && activePhase()?.phase === "error"}>
            <div class="zuvi-app-pane-placeholder" role="alert">
              <p>{activePhase()?.error}</p>
              <Show
                when={activePhase()?.installed}
                fallback={
                  <button type="button" class="zuvi-app-home-button" onClick={() => appPaneHooks().retryUpdate?.(activePlugin()!)}>
                    {translate("appPane.retryUpdate")}
                  </button>
                }
              >
                <button type="button" class="zuvi-app-home-button" onClick={() => void reopen(activePlugin()!)}>
                  {translate("appPane.reopen")}
                </button>
              </Show>
            </div>
          </Match>
          <Match when={activePlugin()}>
            {(pluginId) => <Dynamic component={appHostSeam.get()} pluginId={pluginId()} onRefresh={() => void controller.reloadApps()} />}
          </Match>
        </Switch>
      </div>
    </div>
  );
}
