// Wires the popout windows into the main window's app pane (desktop shell only): the registry in
// local storage, the window events, the restore at mount, the pane's focus and drag hooks, and
// the strip's drop-target mark and drag ghost.
import { createSignal, onCleanup, onMount } from "solid-js";
import { hidePluginToBackground, showPluginInForeground, stopPlugin } from "../../apps";
import { isDesktopRuntime, readStoredString, writeStoredString } from "../../foundation/bridge";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import type { AppPaneController } from "../appPane/appPaneController";
import { registerAppPaneHooks } from "../appPane/paneHooks";
import { splitControls } from "../split/splitControls";
import { createMainPopouts, DEFAULT_POPOUT_SIZE, MIN_POPOUT_SIZE, type MainPopouts } from "./mainPopouts";
import type { DragGhost } from "./popoutDragController";
import { emitPopoutEvent, listenPopoutEvents, MAIN_WINDOW_LABEL, newPopoutLabel } from "./popoutEvents";
import { onScreen } from "./popoutPlacement";
import { createPopoutRegistry, POPOUT_REGISTRY_KEY } from "./popoutRegistry";
import { currentWindowRect, popoutShell, shellPlacesWindows } from "./popoutShell";
import { createStripDrag, stripScreenRect } from "./stripDrag";
import "./popout.css";

/** The main window's registry; popout windows never write it. */
export const popoutRegistry = createPopoutRegistry({ read: (key) => readStoredString(key), write: (key, text) => writeStoredString(key, text) });

let current: MainPopouts | null = null;

const popOutFailed = () => void showToast(translate("popout.popOutFailed"), "error");

/** The tab menu's "弹出为新窗口": false (after the error toast) when no window could be made. */
export async function popOutAppTab(tabId: string): Promise<boolean> {
  if (!current) {
    popOutFailed();
    return false;
  }
  return current.popOut(tabId);
}

export function useMainPopouts(controller: AppPaneController, pane: () => HTMLElement | undefined) {
  const [ghost, setGhost] = createSignal<(DragGhost & { tabId: string | null }) | null>(null);
  const [instance, setInstance] = createSignal<MainPopouts | null>(null);
  const strip = () => pane()?.querySelector<HTMLElement>(".zuvi-pane-strip") ?? undefined;
  const paneBox = () => {
    const rect = pane()?.getBoundingClientRect();
    const open = splitControls()?.isAppPaneOpen() ?? false;
    return rect && open && rect.width > 0 ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : null;
  };

  onMount(() => {
    if (!isDesktopRuntime()) return;
    const main = createMainPopouts({
      registry: popoutRegistry,
      shell: popoutShell,
      emit: emitPopoutEvent,
      newLabel: () => newPopoutLabel(),
      onScreen,
      windowRect: currentWindowRect,
      paneBox,
      async stripScreenRect() {
        const element = strip();
        if (!element || !paneBox()) return null;
        return stripScreenRect(element, await currentWindowRect());
      },
      removeRightTab: controller.removeRightTab,
      openAppTab: controller.openAppTab,
      backgroundEnabled: (pluginId) => controller.appNamed(pluginId)?.manifest?.background?.enabled === true,
      showInForeground: showPluginInForeground,
      hideToBackground: hidePluginToBackground,
      stop: stopPlugin,
      reloadApps: controller.reloadApps,
      popOutFailed,
    });
    current = main;
    setInstance(main);

    const drag = createStripDrag({
      label: MAIN_WINDOW_LABEL,
      strip,
      tabAttribute: "data-pane-tab-id",
      tornWindowSize: () => {
        const box = paneBox();
        return {
          width: Math.max(MIN_POPOUT_SIZE.width, Math.round(box?.width ?? DEFAULT_POPOUT_SIZE.width)),
          height: Math.max(MIN_POPOUT_SIZE.height, Math.round(box?.height ?? DEFAULT_POPOUT_SIZE.height)),
        };
      },
      moveWholeWindow: () => false,
      submitTearOff: (payload) => main.handlers["zuvi-popout:tear-off"]?.(payload),
      submitMove: (payload) => main.handlers["zuvi-popout:move-tab"]?.(payload),
      liveReorder: (tabId, index) => controller.moveTab(tabId, index),
      setGhost: (next) => setGhost(next ? { ...next, tabId: drag.controller.draggingTabId() } : null),
    });

    const stopEvents = listenPopoutEvents(main.handlers);
    const onStorage = (event: StorageEvent) => {
      if (event.key === POPOUT_REGISTRY_KEY) popoutRegistry.touch();
    };
    window.addEventListener("storage", onStorage);
    const stopHooks = registerAppPaneHooks({
      focusPopoutTab: main.focusPopoutTab,
      beginShellTabDrag: ({ tab, pointer, element }) => shellPlacesWindows() && drag.begin(tab.id, pointer, element),
    });
    void main.restore();

    onCleanup(() => {
      setInstance(null);
      stopEvents();
      stopHooks();
      drag.dispose();
      window.removeEventListener("storage", onStorage);
      if (current === main) current = null;
    });
  });

  /** The strip is the drop target a dragging window names. */
  const dockTarget = () => instance()?.dockTarget() ?? false;
  return { ghost, dockTarget };
}
