// The main window's side of the popout windows: it owns the registry, answers the popouts'
// questions, carries out what they report (activate, close, tear off, move, reorder, geometry)
// and restores them at start. The app pane and the shell come in as dependencies.
import { createSignal } from "solid-js";
import { pluginTabId } from "../appPane/paneTabs";
import { isText, MAIN_WINDOW_LABEL, POPOUT_EVENTS, readRect, type PopoutEventName, type PopoutEventPayloads } from "./popoutEvents";
import { POPOUT_LABEL_PREFIX, type PopoutRect, type PopoutRegistry } from "./popoutRegistry";
import type { PopoutShell } from "./popoutShell";

export const DEFAULT_POPOUT_SIZE = { width: 720, height: 640 } as const;
export const MIN_POPOUT_SIZE = { width: 480, height: 360 } as const;
export const RESTORE_OFFSET_PX = 120;

/** The app of an app tab ("plugin:<id>"); null for any other tab. */
export const pluginIdOfTab = (tabId: string): string | null => (tabId.startsWith("plugin:") && tabId.length > 7 ? tabId.slice(7) : null);

export interface MainPopoutDependencies {
  registry: PopoutRegistry;
  shell: PopoutShell;
  emit<N extends PopoutEventName>(name: N, payload: PopoutEventPayloads[N]): void;
  newLabel(): string;
  /** The rect moved onto a screen when it lies on none. */
  onScreen(rect: PopoutRect): Promise<PopoutRect>;
  /** The main window's outer rect on the screen (logical pixels). */
  windowRect(): Promise<PopoutRect>;
  /** The app pane's box in the window, when it shows. */
  paneBox(): { left: number; top: number; width: number; height: number } | null;
  /** The app pane's strip on the screen; null while the pane is closed. */
  stripScreenRect(): Promise<PopoutRect | null>;
  /** Takes a tab off the app pane's strip, leaving its app running. */
  removeRightTab(tabId: string): void;
  /** Opens the app pane with the app's tab on it, active. */
  openAppTab(pluginId: string): void;
  backgroundEnabled(pluginId: string): boolean;
  showInForeground(pluginId: string): Promise<unknown>;
  hideToBackground(pluginId: string): Promise<unknown>;
  stop(pluginId: string): Promise<unknown>;
  reloadApps(): Promise<void>;
  /** Tells the user that the tab menu's pop out made no window. */
  popOutFailed(): void;
}

export function createMainPopouts(deps: MainPopoutDependencies) {
  const { registry, shell } = deps;
  const [dockTarget, setDockTarget] = createSignal(false);

  function sendState(label: string): void {
    const entry = registry.window(label);
    deps.emit(POPOUT_EVENTS.windowState, { label, tabIds: entry?.tabIds ?? [], activeTabId: entry?.activeTabId ?? null });
  }

  /** Sends a window its tabs, and closes it when it has none left. */
  function settleWindow(label: string): void {
    if (label === MAIN_WINDOW_LABEL) return;
    sendState(label);
    if (!registry.window(label)) shell.dock(label);
  }

  const foreground = (pluginId: string | null) => {
    if (pluginId) void deps.showInForeground(pluginId).catch((error) => console.warn("[ZuviDesktop] app could not come to the foreground", pluginId, error));
  };

  async function sendAway(tabIds: readonly string[]): Promise<void> {
    for (const tabId of tabIds) {
      const pluginId = pluginIdOfTab(tabId);
      if (!pluginId) continue;
      try {
        await (deps.backgroundEnabled(pluginId) ? deps.hideToBackground(pluginId) : deps.stop(pluginId));
      } catch (error) {
        console.warn("[ZuviDesktop] app could not be sent away", pluginId, error);
      }
    }
    await deps.reloadApps();
  }

  async function restore(): Promise<void> {
    const open = new Set(await shell.list());
    const windows = registry.list().filter((entry) => !open.has(entry.label));
    if (windows.length === 0) return;
    const origin = await deps.windowRect();
    for (const entry of windows) {
      const rect = await deps.onScreen({
        x: entry.x ?? origin.x + RESTORE_OFFSET_PX,
        y: entry.y ?? origin.y + RESTORE_OFFSET_PX,
        width: entry.width ?? DEFAULT_POPOUT_SIZE.width,
        height: entry.height ?? DEFAULT_POPOUT_SIZE.height,
      });
      await shell.open(entry.label, rect);
    }
  }

  async function closeTab(label: string, tabId: string): Promise<void> {
    const emptied = registry.removeTab(tabId);
    for (const empty of emptied) shell.dock(empty);
    if (!emptied.includes(label)) sendState(label);
    await sendAway([tabId]);
  }

  async function closeWindow(label: string): Promise<void> {
    const entry = registry.window(label);
    if (!entry) {
      shell.dock(label);
      return;
    }
    registry.removeWindow(label);
    shell.dock(label);
    await sendAway(entry.tabIds);
  }

  async function tearOff(payload: PopoutEventPayloads[typeof POPOUT_EVENTS.tearOff]): Promise<void> {
    const { tabId, fromLabel, newLabel } = payload;
    if (fromLabel === MAIN_WINDOW_LABEL) deps.removeRightTab(tabId);
    const rect = await deps.onScreen(payload.rect);
    if (rect.x !== payload.rect.x || rect.y !== payload.rect.y) shell.move(newLabel, rect.x, rect.y);
    registry.assignTab(tabId, newLabel, null, rect);
    sendState(newLabel);
    if (fromLabel !== MAIN_WINDOW_LABEL && fromLabel !== newLabel) settleWindow(fromLabel);
    foreground(pluginIdOfTab(tabId));
  }

  function moveTab(payload: PopoutEventPayloads[typeof POPOUT_EVENTS.moveTab]): void {
    const { tabId, fromLabel, toLabel } = payload;
    const pluginId = pluginIdOfTab(tabId);
    if (toLabel === MAIN_WINDOW_LABEL) {
      for (const empty of registry.removeTab(tabId)) shell.dock(empty);
      if (fromLabel !== MAIN_WINDOW_LABEL && registry.window(fromLabel)) sendState(fromLabel);
      foreground(pluginId);
      if (pluginId) deps.openAppTab(pluginId);
      return;
    }
    if (fromLabel === MAIN_WINDOW_LABEL) deps.removeRightTab(tabId);
    registry.assignTab(tabId, toLabel, typeof payload.index === "number" ? payload.index : null);
    foreground(pluginId);
    sendState(toLabel);
    if (fromLabel !== MAIN_WINDOW_LABEL && fromLabel !== toLabel) settleWindow(fromLabel);
  }

  function reorder(label: string, tabIds: unknown): void {
    const entry = registry.window(label);
    if (!entry || !Array.isArray(tabIds)) return;
    const same = tabIds.length === entry.tabIds.length && entry.tabIds.every((id) => tabIds.includes(id));
    if (!same) return;
    registry.upsert({ ...entry, tabIds: tabIds as string[] });
    sendState(label);
  }

  /** Opening an app whose tab lives in a popout: that window comes forward with the tab, or,
   * when it is not open, the tab comes home. False when no popout holds the tab. */
  function focusPopoutTab(pluginId: string): boolean {
    const tabId = pluginTabId(pluginId);
    const entry = registry.windowOfTab(tabId);
    if (!entry) return false;
    void shell.list().then((open) => {
      if (open.includes(entry.label)) {
        deps.emit(POPOUT_EVENTS.focus, { label: entry.label, tabId });
        return;
      }
      for (const empty of registry.removeTab(tabId)) shell.dock(empty);
      deps.openAppTab(pluginId);
    });
    return true;
  }

  /** The tab menu's "pop out": a window over the app pane, holding the tab. */
  async function popOut(tabId: string): Promise<boolean> {
    const origin = await deps.windowRect();
    const pane = deps.paneBox();
    const rect = {
      x: Math.round(origin.x + (pane?.left ?? 200) + 40),
      y: Math.round(origin.y + (pane?.top ?? 120) + 40),
      width: Math.max(MIN_POPOUT_SIZE.width, Math.round(pane?.width ?? DEFAULT_POPOUT_SIZE.width)),
      height: Math.max(MIN_POPOUT_SIZE.height, Math.round(pane?.height ?? DEFAULT_POPOUT_SIZE.height)),
    };
    const label = deps.newLabel();
    if (!(await shell.open(label, rect))) {
      deps.popOutFailed();
      return false;
    }
    await tearOff({ tabId, fromLabel: MAIN_WINDOW_LABEL, newLabel: label, rect });
    return true;
  }

  const isPopoutLabel = (value: unknown): value is string => isText(value) && value.startsWith(POPOUT_LABEL_PREFIX);

  /** The window's listeners, keyed by event; each checks its payload before acting. */
  const handlers: { [N in PopoutEventName]?: (payload: PopoutEventPayloads[N]) => void } = {
    [POPOUT_EVENTS.bootQuery]: (p) => isPopoutLabel(p.label) && sendState(p.label),
    [POPOUT_EVENTS.activate]: (p) => {
      if (!isPopoutLabel(p.label) || !isText(p.tabId)) return;
      registry.setActiveTab(p.label, p.tabId);
      foreground(pluginIdOfTab(p.tabId));
    },
    [POPOUT_EVENTS.closeTab]: (p) => void (isPopoutLabel(p.label) && isText(p.tabId) && closeTab(p.label, p.tabId)),
    [POPOUT_EVENTS.closeWindow]: (p) => void (isPopoutLabel(p.label) && closeWindow(p.label)),
    [POPOUT_EVENTS.tearOff]: (p) => {
      const rect = readRect(p.rect);
      if (isText(p.tabId) && isText(p.fromLabel) && isPopoutLabel(p.newLabel) && rect) void tearOff({ ...p, rect });
    },
    [POPOUT_EVENTS.moveTab]: (p) => {
      const toOk = p.toLabel === MAIN_WINDOW_LABEL || isPopoutLabel(p.toLabel);
      if (isText(p.tabId) && isText(p.fromLabel) && toOk) moveTab(p);
    },
    [POPOUT_EVENTS.geometry]: (p) => {
      const rect = readRect(p.rect);
      if (isPopoutLabel(p.label) && rect) registry.mergeGeometry(p.label, rect);
    },
    [POPOUT_EVENTS.reorder]: (p) => isPopoutLabel(p.label) && reorder(p.label, p.tabIds),
    [POPOUT_EVENTS.overlap]: (p) => setDockTarget(p.targetLabel === MAIN_WINDOW_LABEL),
    [POPOUT_EVENTS.stripQuery]: (p) => {
      if (!isText(p.requester)) return;
      void deps.stripScreenRect().then((rect) => deps.emit(POPOUT_EVENTS.stripRect, { requester: p.requester, label: MAIN_WINDOW_LABEL, rect }));
    },
  };

  return { handlers, restore, sendState, focusPopoutTab, popOut, dockTarget, closeWindow, closeTab };
}

export type MainPopouts = ReturnType<typeof createMainPopouts>;
