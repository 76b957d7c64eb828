// The pool of app frames. An app's page lives in one frame for as long as the app runs, also
// while its tab is not visible, so switching tabs never reloads it; frames are docked over the
// element that shows them or parked off screen. A frame that does not load within the time-out
// is reloaded once and then isolated, so a broken app cannot hammer the daemon with reloads.
import { isCloudAppManifest, type InstalledApp } from "../api/installed";
import { pluginUiUrl } from "../api/uiUrl";
import { postToFrame } from "../cloud/frameTarget";
import { hasUserInterface } from "../favorites/usage";
import { attachDefaultFrameBridge, type AttachFrameBridge, type FrameBridge } from "./frameBridge";
import { followHost, keepAliveRoot, parkFrame, placeOverHost } from "./frameDock";
import { windowSessionSource, type FramePoolSession } from "./sessionSource";

export const LOAD_TIMEOUT_MS = 15_000;
export const MAX_AUTO_RELOADS = 1;
export const MAX_BACKGROUND_FRAMES = 6;
export const MOBILE_KEY_SUFFIX = "#mobile";
export const FRAME_SANDBOX = "allow-scripts allow-same-origin allow-forms allow-popups allow-downloads allow-modals allow-pointer-lock";
export const FRAME_ALLOW = "microphone; camera; autoplay; clipboard-write; clipboard-read; display-capture";

/** What a frame was created with; its own bridge replaces the pool's default one. */
export interface FrameDependencies {
  attachBridge?: AttachFrameBridge;
}

export interface FrameOptions {
  key?: string;
  src?: string;
}

/** How a docked frame is placed over its host (the phone preview scales its frame). */
export type PlaceFrame = (frame: HTMLIFrameElement, host: Element) => void;

interface PoolEntry {
  pluginId: string;
  frame: HTMLIFrameElement;
  app: InstalledApp;
  bridge: FrameBridge;
  deps: FrameDependencies | undefined;
  lastActiveAt: number;
  dockHost: Element | null;
  undock: (() => void) | null;
  place: PlaceFrame;
}

interface LoadState {
  reloads: number;
  isolated: boolean;
  timer: ReturnType<typeof setTimeout> | null;
}

export interface FramePoolOptions {
  session?: FramePoolSession;
  attachBridge?: AttachFrameBridge;
  document?: Document;
}

export const isMobileKey = (key: string) => key.endsWith(MOBILE_KEY_SUFFIX);
export const mobileKeyOf = (id: string) => id + MOBILE_KEY_SUFFIX;

/** The phone-preview page of an app's user interface. */
export function mobilePreviewUrl(id: string): string {
  return pluginUiUrl(id).replace("/ui/index.html", "/ui-mobile/index.html");
}

const runsInBackground = (app: InstalledApp) => app.manifest?.background?.enabled === true;

/** Whether the frame's page has loaded; a page of another origin counts only by its load event. */
export function isFrameLoaded(frame: HTMLIFrameElement): boolean {
  if (frame.dataset.zuviLoaded === "true") return true;
  try {
    const doc = frame.contentDocument;
    // The empty document a frame holds before its page arrives is "complete" too.
    return doc?.readyState === "complete" && doc.URL !== "about:blank";
  } catch {
    return false;
  }
}

export function createFramePool(options: FramePoolOptions = {}) {
  const entries = new Map<string, PoolEntry>();
  const loadStates = new Map<string, LoadState>();
  const doc = () => options.document ?? document;
  let activity = 0;
  let sessionWatchInstalled = false;

  const nextActivity = () => ++activity;

  function loadStateOf(key: string): LoadState {
    let state = loadStates.get(key);
    if (!state) {
      state = { reloads: 0, isolated: false, timer: null };
      loadStates.set(key, state);
    }
    return state;
  }

  function cancelTimeout(key: string): void {
    const state = loadStates.get(key);
    if (state?.timer != null) clearTimeout(state.timer);
    if (state) state.timer = null;
  }

  function startTimeout(key: string): void {
    cancelTimeout(key);
    const state = loadStateOf(key);
    state.timer = setTimeout(() => {
      state.timer = null;
      const entry = entries.get(key);
      if (!entry || loadStates.get(key) !== state || state.isolated || isFrameLoaded(entry.frame)) return;
      state.reloads += 1;
      if (state.reloads <= MAX_AUTO_RELOADS) {
        console.warn(`[Zuvi] App "${key}" 加载超时（${LOAD_TIMEOUT_MS}ms），自动重载一次`);
        delete entry.frame.dataset.zuviLoaded;
        reassignSource(entry.frame);
        startTimeout(key);
        return;
      }
      state.isolated = true;
      entry.frame.dataset.zuviIsolated = "true";
      console.error(`[Zuvi] App "${key}" 连续加载失败，已隔离：不再自动重试（防坏 App 反复重载刷连接）。手动重新打开或热更新后可恢复。`);
    }, LOAD_TIMEOUT_MS);
  }

  function reassignSource(frame: HTMLIFrameElement): void {
    const src = frame.src;
    frame.src = src;
  }

  function createFrame(app: InstalledApp, key: string, src: string): HTMLIFrameElement {
    const frame = doc().createElement("iframe");
    frame.src = src;
    const name = app.manifest.name || app.manifest.id;
    frame.title = isMobileKey(key) ? `${name}（移动端预览）` : name;
    frame.className = "zuvi-ext-window-frame";
    frame.dataset.pluginId = key;
    frame.setAttribute("sandbox", FRAME_SANDBOX);
    frame.setAttribute("allow", FRAME_ALLOW);
    frame.addEventListener("load", () => {
      frame.dataset.zuviLoaded = "true";
      const state = loadStateOf(key);
      state.reloads = 0;
      state.isolated = false;
      delete frame.dataset.zuviIsolated;
      cancelTimeout(key);
    });
    parkFrame(frame);
    startTimeout(key);
    return frame;
  }

  function ensureFrame(app: InstalledApp, deps?: FrameDependencies, frameOptions: FrameOptions = {}): HTMLIFrameElement {
    installSessionWatch();
    const key = frameOptions.key ?? app.manifest.id;
    const existing = entries.get(key);
    if (existing) {
      existing.app = app;
      existing.bridge.updatePlugin(app);
      return existing.frame;
    }
    const frame = createFrame(app, key, frameOptions.src ?? pluginUiUrl(app.manifest.id));
    const attach = deps?.attachBridge ?? options.attachBridge ?? attachDefaultFrameBridge;
    const bridge = attach(frame, app);
    entries.set(key, {
      pluginId: key,
      frame,
      app,
      bridge,
      deps,
      lastActiveAt: nextActivity(),
      dockHost: null,
      undock: null,
      place: placeOverHost,
    });
    keepAliveRoot(doc()).append(frame);
    return frame;
  }

  function releaseDock(entry: PoolEntry): void {
    entry.undock?.();
    entry.undock = null;
    entry.dockHost = null;
  }

  function dockFrame(app: InstalledApp, host: Element, frameOptions: FrameOptions & { place?: PlaceFrame } = {}): HTMLIFrameElement {
    const frame = ensureFrame(app, undefined, frameOptions);
    const entry = entries.get(frameOptions.key ?? app.manifest.id)!;
    releaseDock(entry);
    entry.dockHost = host;
    entry.place = frameOptions.place ?? placeOverHost;
    entry.lastActiveAt = nextActivity();
    entry.undock = followHost(frame, host, entry.place);
    try {
      frame.contentWindow?.dispatchEvent(new Event("resize"));
    } catch {
      // A frame of another origin refuses: its own layout follows the new size anyway.
    }
    return frame;
  }

  function undockFrame(key: string, undockOptions: { preserveSize?: boolean } = {}): void {
    const entry = entries.get(key);
    if (!entry) return;
    releaseDock(entry);
    parkFrame(entry.frame, undockOptions.preserveSize === true);
  }

  function destroyFrame(key: string): void {
    const entry = entries.get(key);
    cancelTimeout(key);
    loadStates.delete(key);
    if (!entry) return;
    releaseDock(entry);
    entries.delete(key);
    try {
      entry.bridge();
    } finally {
      entry.frame.remove();
    }
  }

  function destroyApp(id: string): void {
    destroyFrame(id);
    destroyFrame(mobileKeyOf(id));
  }

  function reloadFrame(key: string): HTMLIFrameElement | null {
    const entry = entries.get(key);
    if (!entry) return null;
    cancelTimeout(key);
    loadStates.delete(key);
    delete entry.frame.dataset.zuviLoaded;
    delete entry.frame.dataset.zuviIsolated;
    reassignSource(entry.frame);
    startTimeout(key);
    return entry.frame;
  }

  function reloadApp(id: string): void {
    reloadFrame(id);
    reloadFrame(mobileKeyOf(id));
  }

  function reconcileFrames(apps: readonly InstalledApp[]): void {
    const live = new Map<string, InstalledApp>();
    for (const app of apps) {
      const id = app?.manifest?.id;
      if (typeof id === "string" && hasUserInterface(app) && (app.status === "foreground" || app.status === "background")) live.set(id, app);
    }
    for (const [id, app] of live) {
      const keepsRunning = app.status === "background" && runsInBackground(app);
      // A new frame starts parked and an undocked one already is: a frame on show stays put.
      if (keepsRunning || entries.has(id)) ensureFrame(app);
      const preview = entries.get(mobileKeyOf(id));
      if (preview) {
        preview.app = app;
        preview.bridge.updatePlugin(app);
      }
    }
    for (const [key, entry] of [...entries]) {
      if (!isMobileKey(key) && !live.has(entry.app.manifest.id)) destroyApp(entry.app.manifest.id);
    }
    const evictable = [...entries.values()]
      .filter((entry) => !isMobileKey(entry.pluginId) && !entry.dockHost && entry.app.status === "background" && !runsInBackground(entry.app))
      .sort((a, b) => a.lastActiveAt - b.lastActiveAt);
    for (const entry of evictable.slice(0, Math.max(0, evictable.length - MAX_BACKGROUND_FRAMES))) destroyApp(entry.app.manifest.id);
  }

  /** Tells the app that its data changed; posted only to the app's own origin. */
  function postDataChanged(id: string, command: unknown): void {
    const entry = entries.get(id);
    if (entry) postToFrame(entry.frame, { type: "zuvi.data.changed", pluginId: id, command });
  }

  // A new signed-in user must not see the previous user's cloud data: cloud apps start over in a
  // fresh frame. A renewed token of the same user changes nothing.
  function installSessionWatch(): void {
    if (sessionWatchInstalled) return;
    sessionWatchInstalled = true;
    const session = options.session ?? windowSessionSource();
    let token = session.token();
    let subject = session.subject(token);
    session.onChange(() => {
      const nextToken = session.token();
      const nextSubject = session.subject(nextToken);
      const changed =
        nextToken !== token && (!token || !nextToken || !subject || !nextSubject || subject !== nextSubject);
      token = nextToken;
      subject = nextSubject;
      if (changed) recreateCloudFrames();
    });
  }

  function recreateCloudFrames(): void {
    for (const [key, entry] of [...entries]) {
      if (!isCloudAppManifest(entry.app.manifest)) continue;
      const { app, deps, dockHost, place } = entry;
      const src = entry.frame.src;
      destroyFrame(key);
      ensureFrame(app, deps, { key, src });
      if (dockHost?.isConnected) dockFrame(app, dockHost, { key, src, place });
    }
  }

  return {
    ensureFrame,
    dockFrame,
    undockFrame,
    destroyFrame,
    destroyApp,
    reloadFrame,
    reloadApp,
    reconcileFrames,
    postDataChanged,
    isFrameLoaded,
    /** The pooled frame of the key, or null. */
    frameOf: (key: string): HTMLIFrameElement | null => entries.get(key)?.frame ?? null,
    keys: (): string[] => [...entries.keys()],
    /** The names of the apps whose frames are on show. */
    dockedAppNames(): string[] {
      const names = [...entries.values()].filter((entry) => entry.dockHost).map((entry) => entry.app.manifest.name || entry.app.manifest.id);
      return [...new Set(names)];
    },
    /** Destroys every frame (the pool controller's unmount). */
    clear(): void {
      for (const key of [...entries.keys()]) destroyFrame(key);
    },
  };
}

export type FramePool = ReturnType<typeof createFramePool>;

let windowPool: FramePool | null = null;

/** The window's frame pool, made on first use. */
export function framePool(): FramePool {
  windowPool ??= createFramePool();
  return windowPool;
}

/** Tests start from an empty pool. */
export function resetFramePoolForTests(pool: FramePool | null = null): void {
  windowPool?.clear();
  windowPool = pool;
}
