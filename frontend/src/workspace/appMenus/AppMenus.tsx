// The app pane's menus and what they open, mounted with the pane: the tab menu, the blank menu and
// the dialog an action asked for. They plug into the strip through the pane's hooks.
import { onCleanup, Show, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { disablePlugin, hidePluginToBackground, pluginUiUrl, showPluginInForeground, stopPlugin, uninstallPlugin } from "../../apps";
import { openUrlWithFallback } from "../../foundation/bridge";
import { showToast } from "../../foundation/ui";
import type { AppPaneController } from "../appPane/appPaneController";
import { registerAppPaneHooks } from "../appPane/paneHooks";
import { popOutAppTab } from "../popout/useMainPopouts";
import { appMenuDialogSeam, appMenuServicesSeam, appReopenOrderSeam } from "../seams";
import { createAppMenuController } from "./appMenuController";
import { BlankMenu } from "./BlankMenu";
import { TabMenu } from "./TabMenu";
import "./appMenus.css";

export function AppMenus(props: { pane: AppPaneController; reopen(appId: string): void }): JSX.Element {
  const services = appMenuServicesSeam.get();
  let mounted = true;
  const menus = createAppMenuController({
    pane: props.pane,
    services,
    showInForeground: showPluginInForeground,
    hideToBackground: hidePluginToBackground,
    stop: stopPlugin,
    disable: disablePlugin,
    uninstall: uninstallPlugin,
    uiUrl: (appId) => pluginUiUrl(appId),
    // The system browser through the shell; a plain browser window outside it.
    openUrl: async (url) => (await openUrlWithFallback(url, { kind: "link" })) !== "failed",
    popOut: popOutAppTab,
    toast: (text, level) => void showToast(text, level),
    dispatch: (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail })),
    mounted: () => mounted,
  });
  onCleanup(
    registerAppPaneHooks({
      openTabMenu: menus.openTabMenu,
      openBlankMenu: menus.openBlankMenu,
      retryUpdate: (appId) => void menus.updateInPlace(appId),
      accountChanged: menus.accountChanged,
    }),
  );
  onCleanup(() => {
    mounted = false;
    menus.dispose();
  });

  const reopen = (appId: string) => {
    menus.closeMenu();
    props.reopen(appId);
  };

  return (
    <>
      <Show when={menus.menu()} keyed>
        {(open) =>
          open.mode === "tab" ? (
            <TabMenu menus={menus} pluginId={open.pluginId} x={open.x} y={open.y} />
          ) : (
            <BlankMenu
              x={open.x}
              y={open.y}
              candidates={appReopenOrderSeam.get().order(props.pane.apps())}
              services={services}
              onReopen={reopen}
              onToggleFavorite={menus.toggleFavorite}
              onClose={menus.closeMenu}
            />
          )
        }
      </Show>
      <Show when={menus.dialog()} keyed>
        {(dialog) => <Dynamic component={appMenuDialogSeam.get()} {...dialog} onClose={menus.closeDialog} />}
      </Show>
    </>
  );
}
