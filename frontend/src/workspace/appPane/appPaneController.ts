// The app pane's state: its tab groups (stored on every change), the installed apps as the daemon
// lists them, the apps' update phases, and what opens, focuses, closes and reorders tabs. The
// daemon, the storage and the split layout come in as dependencies so that tests can drive it.
import { batch, createSignal, type Accessor } from "solid-js";
import type { InstalledApp, MarketItem } from "../../apps";
import type { DaemonEvent } from "../../foundation/daemon";
import {
  normalizeGroups,
  PANE_GROUPS_STORAGE_KEY,
  readBuiltinPaneRequest,
  readStoredGroups,
  serializeGroups,
  withActiveTab,
  withAppTab,
  withBuiltinTab,
  withoutTab,
  withTabMoved,
  pluginTabId,
  type PaneGroups,
  type PaneTab,
} from "./paneTabs";

export const LIST_RETRY_MS = 1200;

/** An app's update phase (per app id, in memory). */
export interface AppPhase {
  entry: InstalledApp | null;
  phase: "updating" | "error" | null;
  installed: boolean;
  closed: boolean;
  error: string | null;
}

export interface AppPaneDependencies {
  listPluginsOrThrow(): Promise<InstalledApp[]>;
  getPlugin(id: string): Promise<InstalledApp | null>;
  showPluginInForeground(id: string): Promise<unknown>;
  hidePluginToBackground(id: string): Promise<unknown>;
  stopPlugin(id: string): Promise<unknown>;
  readStored(key: string): string | null;
  writeStored(key: string, text: string): void;
  /** Opens (or closes, leaving fullscreen) the app pane. */
  setPaneOpen(open: boolean): void;
  isPaneOpen(): boolean;
  revealPane(): void;
  /** Focuses the popout window holding the app's tab; false when none does. */
  focusPopoutTab(pluginId: string): boolean;
  /** True when a popout window holds the tab: the pane never shows it too. */
  heldInPopout?(tabId: string): boolean;
  showMobilePreview(pluginId: string): void;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const hasUi = (app: InstalledApp | undefined | null): boolean => {
  const ui = app?.manifest?.ui;
  return typeof ui === "object" && ui !== null && typeof ui.entry === "string" && ui.entry !== "";
};

const appIdOf = (app: InstalledApp): string | undefined => (typeof app?.manifest?.id === "string" ? app.manifest.id : undefined);

export interface FriendsPeerRequest {
  peerId: string;
  serial: number;
}

export function createAppPaneController(deps: AppPaneDependencies) {
  const [groups, setGroupsSignal] = createSignal<PaneGroups>(readStoredGroups(deps.readStored(PANE_GROUPS_STORAGE_KEY)));
  const [apps, setApps] = createSignal<InstalledApp[]>([]);
  const [loaded, setLoaded] = createSignal(false);
  const [marketTop, setMarketTop] = createSignal<MarketItem[]>([]);
  const [phases, setPhases] = createSignal<Record<string, AppPhase>>({});
  const [peerRequest, setPeerRequest] = createSignal<FriendsPeerRequest | null>(null);

  let loadSequence = 0;
  let firstLoadDone = false;
  let retryHandle: unknown = null;
  let peerSerial = 0;
  const codeFetches = new Set<string>();
  let disposed = false;

  function setGroups(next: PaneGroups): void {
    const normalized = normalizeGroups(next);
    setGroupsSignal(normalized);
    deps.writeStored(PANE_GROUPS_STORAGE_KEY, serializeGroups(normalized));
  }

  const phaseOf = (id: string): AppPhase | undefined => phases()[id];
  const isUpdating = (id: string) => phaseOf(id)?.phase === "updating";

  function patchPhase(id: string, patch: Partial<AppPhase>): void {
    setPhases((all) => {
      const current: AppPhase = all[id] ?? { entry: null, phase: null, installed: true, closed: false, error: null };
      return { ...all, [id]: { ...current, ...patch } };
    });
  }

  const appNamed = (id: string) => apps().find((app) => appIdOf(app) === id);
  const appName = (id: string): string | undefined => {
    const name = appNamed(id)?.manifest?.name ?? phaseOf(id)?.entry?.manifest?.name;
    return typeof name === "string" && name !== "" ? name : undefined;
  };

  /** Every path that brings an app to the front ends here. */
  function openAppTab(pluginId: string): void {
    setGroups(withAppTab(groups(), pluginId, appName(pluginId) ?? pluginId));
    const current = phaseOf(pluginId);
    if (current?.closed) patchPhase(pluginId, { closed: false });
    deps.setPaneOpen(true);
    deps.revealPane();
  }

  function openBuiltinPane(detail: unknown): void {
    const request = readBuiltinPaneRequest(detail);
    if (!request) return;
    if (request.peerId) setPeerRequest({ peerId: request.peerId, serial: (peerSerial += 1) });
    setGroups(withBuiltinTab(groups(), request.action));
    deps.setPaneOpen(true);
    deps.revealPane();
  }

  function applyList(list: InstalledApp[]): void {
    batch(() => {
      setApps(list);
      if (!firstLoadDone) {
        firstLoadDone = true;
        let next = groups();
        const shown = new Set([...next.left.tabs, ...next.right.tabs].map((tab) => tab.pluginId).filter(Boolean));
        const appended: PaneTab[] = [];
        for (const app of list) {
          const id = appIdOf(app);
          if (!id || app.status !== "foreground" || !hasUi(app) || shown.has(id) || deps.heldInPopout?.(pluginTabId(id))) continue;
          shown.add(id);
          appended.push({ id: pluginTabId(id), kind: "plugin", title: app.manifest.name || id, pluginId: id });
        }
        if (appended.length > 0) next = { ...next, right: { ...next.right, tabs: [...next.right.tabs, ...appended] } };
        setGroups(next);
      }
      setLoaded(true);
      dropStaleTabs();
    });
  }

  /** Right-side plugin tabs whose app is neither shown in front (with a UI) nor being updated. */
  function dropStaleTabs(): void {
    const current = groups();
    const keep = current.right.tabs.filter((tab) => {
      if (tab.kind !== "plugin" || !tab.pluginId) return true;
      const app = appNamed(tab.pluginId);
      const inFront = app !== undefined && app.status === "foreground" && hasUi(app);
      const phase = phaseOf(tab.pluginId)?.phase;
      return inFront || phase === "updating" || phase === "error";
    });
    if (keep.length !== current.right.tabs.length) setGroups({ ...current, right: { ...current.right, tabs: keep } });
  }

  async function load(isRetry: boolean): Promise<void> {
    const sequence = (loadSequence += 1);
    try {
      const list = await deps.listPluginsOrThrow();
      if (sequence !== loadSequence || disposed) return;
      applyList(list);
    } catch (error) {
      if (sequence !== loadSequence || disposed) return;
      console.warn("[ZuviDesktop] app list failed to load", error);
      if (isRetry || retryHandle !== null) return;
      retryHandle = deps.setTimeout(() => {
        retryHandle = null;
        void load(true);
      }, LIST_RETRY_MS);
    }
  }

  const reloadApps = (): Promise<void> => load(false);

  function activate(tabId: string): void {
    setGroups(withActiveTab(groups(), tabId));
  }

  function moveTab(tabId: string, index: number): void {
    setGroups(withTabMoved(groups(), tabId, index));
  }

  async function closeTab(tabId: string): Promise<void> {
    const tab = groups().right.tabs.find((candidate) => candidate.id === tabId);
    if (!tab) return;
    const pluginId = tab.kind === "plugin" ? tab.pluginId : undefined;
    if (pluginId) {
      const phase = phaseOf(pluginId)?.phase;
      patchPhase(pluginId, { closed: true, ...(phase === "error" ? { phase: null, error: null } : {}) });
    }
    setGroups(withoutTab(groups(), tabId));
    if (groups().right.tabs.length === 0) deps.setPaneOpen(false);
    if (pluginId) {
      const background = appNamed(pluginId)?.manifest?.background?.enabled === true;
      try {
        await (background ? deps.hidePluginToBackground(pluginId) : deps.stopPlugin(pluginId));
      } catch (error) {
        console.warn("[ZuviDesktop] app could not be sent away", pluginId, error);
      }
    }
    await reloadApps();
  }

  /** Takes the tab off the strip with its app left running (it moved into a popout window). */
  function removeRightTab(tabId: string): void {
    if (!groups().right.tabs.some((tab) => tab.id === tabId)) return;
    setGroups(withoutTab(groups(), tabId));
    if (groups().right.tabs.length === 0) deps.setPaneOpen(false);
  }

  /** "zuvi:ext.focus": a window asks for an app's tab. */
  function focusApp(pluginId: string): void {
    if (isUpdating(pluginId)) return;
    if (phaseOf(pluginId)?.phase === "error") patchPhase(pluginId, { phase: null, error: null });
    if (deps.focusPopoutTab(pluginId)) return;
    openAppTab(pluginId);
  }

  /** "ext.ui.focus" and "ext.ui.show-mobile" from the daemon. */
  async function bringToFront(pluginId: string, mobile: boolean): Promise<void> {
    if (isUpdating(pluginId)) return;
    // A list asked for before the event (the pane's first, say) still shows the app out of the
    // front and would close the tab opened here: the one read once the app is in front wins.
    loadSequence += 1;
    openAppTab(pluginId);
    try {
      await deps.showPluginInForeground(pluginId);
    } catch (error) {
      console.warn("[ZuviDesktop] app could not come to the foreground", pluginId, error);
    }
    await reloadApps();
    if (mobile) deps.showMobilePreview(pluginId);
  }

  /** "ext.code.changed": the app's fresh record replaces the listed one; one fetch per app. */
  async function refreshApp(pluginId: string): Promise<void> {
    if (codeFetches.has(pluginId)) return;
    codeFetches.add(pluginId);
    try {
      const fresh = await deps.getPlugin(pluginId);
      if (fresh && !disposed) setApps((list) => list.map((app) => (appIdOf(app) === pluginId ? fresh : app)));
    } catch (error) {
      console.warn("[ZuviDesktop] app record could not be refreshed", pluginId, error);
    } finally {
      codeFetches.delete(pluginId);
    }
  }

  function onDaemonEvent(event: DaemonEvent, isValidId: (id: unknown) => id is string): void {
    const pluginId = (event as { pluginId?: unknown }).pluginId;
    if (!isValidId(pluginId)) return;
    if (event.type === "ext.ui.focus") void bringToFront(pluginId, false);
    else if (event.type === "ext.ui.show-mobile") void bringToFront(pluginId, true);
    else if (event.type === "ext.code.changed") void refreshApp(pluginId);
  }

  function dispose(): void {
    disposed = true;
    if (retryHandle !== null) deps.clearTimeout(retryHandle);
    retryHandle = null;
    // Every app's phase ends with the pane.
    setPhases((all) => Object.fromEntries(Object.entries(all).map(([id, phase]) => [id, { ...phase, closed: true }])));
  }

  const activeRightTab: Accessor<PaneTab | undefined> = () => {
    const right = groups().right;
    return right.tabs.find((tab) => tab.id === right.activeTabId);
  };

  return {
    groups,
    apps,
    loaded,
    marketTop,
    setMarketTop,
    phases,
    phaseOf,
    patchPhase,
    appName,
    appNamed,
    peerRequest,
    activeRightTab,
    openAppTab,
    openBuiltinPane,
    focusApp,
    onDaemonEvent,
    reloadApps,
    activate,
    moveTab,
    closeTab,
    removeRightTab,
    dispose,
  };
}

export type AppPaneController = ReturnType<typeof createAppPaneController>;
