// The popout window's page: a strip of the app tabs this window holds (with its own window
// buttons) and the active tab's app. The main window owns which tabs these are; this page asks
// for them, shows them and reports every user action back.
import AppWindow from "lucide-solid/icons/app-window";
import Minus from "lucide-solid/icons/minus";
import Square from "lucide-solid/icons/square";
import X from "lucide-solid/icons/x";
import { createEffect, createSignal, For, Match, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { listPluginsOrThrow, PluginIcon, type InstalledApp } from "../apps";
import { invokeWindowOperation } from "../foundation/bridge";
import { extensionChangeCounter } from "../foundation/daemon";
import { translate } from "../foundation/i18n";
import { selectAgentTheme, SETTINGS_LOCAL_CACHE_KEY } from "../foundation/settings";
import { pluginIdOfTab, MIN_POPOUT_SIZE } from "./popout/mainPopouts";
import { emitPopoutEvent, listenPopoutEvents, POPOUT_EVENTS } from "./popout/popoutEvents";
import { bringWindowForward, currentWindowRect } from "./popout/popoutShell";
import { createPopoutWindowState } from "./popout/popoutWindowState";
import { createStripDrag, stripScreenRect } from "./popout/stripDrag";
import type { DragGhost } from "./popout/popoutDragController";
import { startWindowMoveDrag } from "./popout/windowMoveDrag";
import { appHostSeam } from "./seams";
import "./appPane/appPane.css";
import "./popout/popout.css";

export const BOOT_QUERY_INTERVAL_MS = 500;
export const BOOT_QUERY_LIMIT_MS = 15_000;
const GEOMETRY_DEBOUNCE_MS = 300;

/** The theme id in the settings cache text another window wrote; null when it names none. */
function cachedThemeId(text: string | null): string | null {
  try {
    const theme = (JSON.parse(text ?? "null") as { display?: { theme?: unknown } } | null)?.display?.theme;
    return typeof theme === "string" && theme !== "" ? theme : null;
  } catch {
    return null;
  }
}

/** The window buttons at the strip's start: only close reaches the main window (as close-window). */
const windowButtons = (label: string) =>
  [
    {
      class: "zuvi-popout-window-button zuvi-popout-window-button--close",
      text: "popout.closeWindow",
      icon: X,
      iconSize: 12,
      run: () => emitPopoutEvent(POPOUT_EVENTS.closeWindow, { label }),
    },
    { class: "zuvi-popout-window-button", text: "popout.minimize", icon: Minus, iconSize: 12, run: () => void invokeWindowOperation("minimize")?.catch(() => {}) },
    { class: "zuvi-popout-window-button", text: "popout.maximize", icon: Square, iconSize: 10, run: () => void invokeWindowOperation("toggle_maximize")?.catch(() => {}) },
  ] as const;

export default function PopoutWindowShell(props: { label: string }): JSX.Element {
  let strip: HTMLDivElement | undefined;
  const state = createPopoutWindowState();
  const [apps, setApps] = createSignal<InstalledApp[]>([]);
  const [dockTarget, setDockTarget] = createSignal(false);
  const [ghost, setGhost] = createSignal<(DragGhost & { tabId: string | null }) | null>(null);
  let windowSize = { width: 720, height: 640 };

  const appOf = (tabId: string) => {
    const id = pluginIdOfTab(tabId);
    return id ? apps().find((app) => app.manifest?.id === id) : undefined;
  };
  const nameOf = (tabId: string) => appOf(tabId)?.manifest?.name || pluginIdOfTab(tabId) || tabId;
  const emitGeometry = () => void currentWindowRect().then((rect) => emitPopoutEvent(POPOUT_EVENTS.geometry, { label: props.label, rect }));

  let loadSequence = 0;
  async function loadApps(): Promise<void> {
    const sequence = ++loadSequence;
    try {
      const list = await listPluginsOrThrow();
      if (sequence === loadSequence) setApps(list);
    } catch (error) {
      console.warn("[ZuviDesktop] app list failed to load", error);
    }
  }
  const changes = extensionChangeCounter();
  createEffect((previous: number | undefined) => {
    const count = changes();
    if (previous !== undefined && count !== previous) void loadApps();
    return count;
  });

  const drag = createStripDrag({
    label: props.label,
    strip: () => strip,
    tabAttribute: "data-popout-tab-id",
    tornWindowSize: () => ({ width: Math.max(MIN_POPOUT_SIZE.width, windowSize.width), height: Math.max(MIN_POPOUT_SIZE.height, windowSize.height) }),
    moveWholeWindow: () => state.tabIds().length === 1,
    submitTearOff: (payload) => emitPopoutEvent(POPOUT_EVENTS.tearOff, payload),
    submitMove: (payload) => emitPopoutEvent(POPOUT_EVENTS.moveTab, payload),
    liveReorder: (tabId, index) => emitPopoutEvent(POPOUT_EVENTS.reorder, { label: props.label, tabIds: state.reorder(tabId, index) }),
    setGhost: (next) => setGhost(next ? { ...next, tabId: drag.controller.draggingTabId() } : null),
  });

  function activate(tabId: string): void {
    if (drag.controller.consumeClick()) return;
    if (!state.activate(tabId)) return;
    emitPopoutEvent(POPOUT_EVENTS.activate, { label: props.label, tabId });
  }

  onMount(() => {
    const ours = (label: unknown) => label === props.label;
    const stopEvents = listenPopoutEvents({
      [POPOUT_EVENTS.windowState]: (payload) => {
        if (!ours(payload.label)) return;
        const ids = Array.isArray(payload.tabIds) ? payload.tabIds : [];
        if (!state.apply(ids, typeof payload.activeTabId === "string" ? payload.activeTabId : null)) void invokeWindowOperation("close")?.catch(() => {});
      },
      [POPOUT_EVENTS.focus]: (payload) => {
        if (!ours(payload.label)) return;
        void bringWindowForward();
        if (typeof payload.tabId === "string") state.activate(payload.tabId);
      },
      [POPOUT_EVENTS.overlap]: (payload) => setDockTarget(ours(payload.targetLabel)),
      [POPOUT_EVENTS.stripQuery]: (payload) => {
        if (typeof payload.requester !== "string" || !strip) return;
        const element = strip;
        void currentWindowRect().then((rect) =>
          emitPopoutEvent(POPOUT_EVENTS.stripRect, { requester: payload.requester, label: props.label, rect: stripScreenRect(element, rect) }),
        );
      },
    });

    // Ask until the main window answers, for a while: a main window that is not there yet (or
    // never comes) leaves the page saying so.
    const startedAt = Date.now();
    const ask = () => emitPopoutEvent(POPOUT_EVENTS.bootQuery, { label: props.label });
    ask();
    const asking = window.setInterval(() => {
      if (state.connected() || Date.now() - startedAt >= BOOT_QUERY_LIMIT_MS) {
        window.clearInterval(asking);
        return;
      }
      ask();
    }, BOOT_QUERY_INTERVAL_MS);

    const onStorage = (event: StorageEvent) => {
      if (event.key !== SETTINGS_LOCAL_CACHE_KEY) return;
      const theme = cachedThemeId(event.newValue);
      if (theme) selectAgentTheme(theme);
    };
    window.addEventListener("storage", onStorage);

    // An edge resize ends with the window's new rect at the main window, once it settles.
    let geometryTimer: number | undefined;
    const onResize = () => {
      window.clearTimeout(geometryTimer);
      geometryTimer = window.setTimeout(() => {
        void currentWindowRect().then((rect) => {
          windowSize = { width: rect.width, height: rect.height };
          emitPopoutEvent(POPOUT_EVENTS.geometry, { label: props.label, rect });
        });
      }, GEOMETRY_DEBOUNCE_MS);
    };
    window.addEventListener("resize", onResize);
    void currentWindowRect().then((rect) => (windowSize = { width: rect.width, height: rect.height }));
    void loadApps();

    onCleanup(() => {
      stopEvents();
      window.clearInterval(asking);
      window.clearTimeout(geometryTimer);
      window.removeEventListener("storage", onStorage);
      window.removeEventListener("resize", onResize);
      drag.dispose();
    });
  });

  function onStripPointerDown(event: PointerEvent): void {
    if (event.button !== 0) return;
    const target = event.target as HTMLElement;
    const tab = target.closest<HTMLElement>("[data-popout-tab-id]");
    if (target.closest("button")) return;
    if (tab) {
      drag.begin(tab.dataset.popoutTabId!, event, tab);
      return;
    }
    event.preventDefault();
    startWindowMoveDrag(event, (rect) => {
      windowSize = { width: rect.width, height: rect.height };
      emitPopoutEvent(POPOUT_EVENTS.geometry, { label: props.label, rect });
    });
  }

  const activePlugin = () => {
    const tabId = state.activeTabId();
    return tabId ? pluginIdOfTab(tabId) : null;
  };

  return (
    <main class="zuvi-popout-shell" data-testid="popout-window" data-popout-label={props.label}>
      <div
        ref={strip}
        class={dockTarget() ? "zuvi-popout-strip zuvi-popout-strip--dock-target" : "zuvi-popout-strip"}
        role="tablist"
        onPointerDown={onStripPointerDown}
      >
        <div class="zuvi-popout-window-buttons">
          <For each={windowButtons(props.label)}>
            {(button) => (
              <button
                type="button"
                class={button.class}
                title={translate(button.text)}
                aria-label={translate(button.text)}
                onClick={button.run}
              >
                <Dynamic component={button.icon} size={button.iconSize} aria-hidden="true" />
              </button>
            )}
          </For>
        </div>
        <div class="zuvi-popout-tabs">
          <For each={state.tabIds()}>
            {(tabId) => (
              <div
                class={[
                  "zuvi-pane-tab zuvi-pane-tab--plugin zuvi-pane-tab--closable",
                  tabId === state.activeTabId() && "active",
                  ghost()?.tabId === tabId && "zuvi-pane-tab--dragging",
                ]
                  .filter(Boolean)
                  .join(" ")}
                role="tab"
                tabIndex={0}
                data-popout-tab-id={tabId}
                aria-selected={tabId === state.activeTabId()}
                title={nameOf(tabId)}
                onClick={() => activate(tabId)}
                onKeyDown={(event) => {
                  if (event.key === "Enter" || event.key === " ") {
                    event.preventDefault();
                    activate(tabId);
                  }
                }}
              >
                <span class="zuvi-pane-tab-icon" aria-hidden="true">
                  <Show when={appOf(tabId)} fallback={<AppWindow size={14} />}>
                    {(app) => <PluginIcon app={app()} size={14} />}
                  </Show>
                </span>
                <span class="zuvi-pane-tab-title">{nameOf(tabId)}</span>
                <button
                  type="button"
                  class="zuvi-pane-tab-close"
                  title={translate("popout.closeTab", { name: nameOf(tabId) })}
                  aria-label={translate("popout.closeTab", { name: nameOf(tabId) })}
                  onClick={(event) => {
                    event.stopPropagation();
                    emitPopoutEvent(POPOUT_EVENTS.closeTab, { label: props.label, tabId });
                  }}
                >
                  <X size={12} aria-hidden="true" />
                </button>
              </div>
            )}
          </For>
        </div>
      </div>
      <Show when={ghost()}>
        {(shown) => (
          <div class="zuvi-popout-ghost" style={{ left: `${shown().left}px`, top: `${shown().top}px`, width: `${shown().width}px` }} aria-hidden="true">
            {shown().tabId ? nameOf(shown().tabId!) : ""}
          </div>
        )}
      </Show>
      <div class="zuvi-popout-stage">
        <Switch>
          <Match when={!state.connected()}>
            <div class="zuvi-popout-stage-text" data-testid="popout-connecting">
              {translate("popout.connecting")}
            </div>
          </Match>
          <Match when={activePlugin() && appOf(state.activeTabId()!)}>
            <Dynamic component={appHostSeam.get()} pluginId={activePlugin()!} onRefresh={() => void loadApps()} />
          </Match>
          <Match when={true}>
            <div class="zuvi-popout-stage-text" data-testid="popout-app-loading">
              {translate("popout.appLoading")}
            </div>
          </Match>
        </Switch>
      </div>
    </main>
  );
}
