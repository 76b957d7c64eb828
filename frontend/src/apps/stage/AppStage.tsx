// The stage that shows apps: each app in front with a user interface, as its desktop page or its
// phone preview. The daemon is told which app is active; focus events for a shown app make it
// active. An app may ask for its AI provider panel, but only from its own frames.
import { createEffect, createMemo, createSignal, For, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { isValidPluginId, subscribeDaemonEvents } from "../../foundation/daemon";
import type { InstalledApp } from "../api/installed";
import { appsFetch, isObject } from "../api/request";
import { isFromFrame } from "../cloud/frameTarget";
import { loadSourceInfo } from "../favorites/sourceInfo";
import { hasUserInterface } from "../favorites/usage";
import { framePool, mobileKeyOf } from "../frames/framePool";
import { ProviderPanel } from "../providers/ProviderPanel";
import { AppWindow } from "./AppWindow";
import { MobilePreview } from "./MobilePreview";
import { mobilePreviews } from "./mobilePreviews";
import "./appStage.css";

export type StageLayout = "hidden" | "tabs" | "grid";
export type FocusScope = "owned" | "global";

export interface AppStageProps {
  plugins: readonly InstalledApp[];
  layout: StageLayout;
  fullscreen: boolean;
  hideToolbar: boolean;
  focusScope: FocusScope;
  onRefresh(): void;
}

/** Tells the daemon which app the user works in; a failure changes nothing here. */
function postActiveTab(pluginId: string): void {
  void appsFetch("/sysapp/intent/active-tab", { json: { pluginId } }).catch(() => undefined);
}

export function AppStage(props: AppStageProps): JSX.Element {
  const pool = framePool();
  const shown = createMemo(() => props.plugins.filter((app) => app?.status === "foreground" && hasUserInterface(app)));
  const shownIds = createMemo(() => shown().map((app) => app.manifest.id), undefined, {
    equals: (a, b) => a.length === b.length && a.every((id, index) => id === b[index]),
  });
  const appById = (id: string) => shown().find((app) => app.manifest.id === id);
  const [focused, setFocused] = createSignal<string | null>(null);
  const activeId = createMemo(() => {
    const ids = shownIds();
    const wanted = focused();
    return wanted !== null && ids.includes(wanted) ? wanted : (ids[0] ?? null);
  });
  const [panelFor, setPanelFor] = createSignal<InstalledApp | null>(null);

  createEffect(on(activeId, (id) => id && postActiveTab(id)));
  createEffect(() => {
    for (const id of shownIds()) void loadSourceInfo(id);
  });

  const focusShown = (pluginId: unknown) => {
    if (isValidPluginId(pluginId) && shownIds().includes(pluginId)) setFocused(pluginId);
  };

  onMount(() => {
    const stopDaemon = subscribeDaemonEvents((event) => {
      if (event.type === "ext.ui.focus") focusShown(event.pluginId);
    });
    const onFocus = (event: Event) => focusShown((event as CustomEvent).detail?.pluginId);
    // Another app's frame, or a page posting someone else's id, must not open this app's panel.
    const onMessage = (event: MessageEvent) => {
      const data = event.data;
      if (!isObject(data) || data.type !== "zuvi:openProviderSettings" || !isValidPluginId(data.pluginId)) return;
      const app = appById(data.pluginId);
      if (!app) return;
      const frames = [pool.frameOf(app.manifest.id), pool.frameOf(mobileKeyOf(app.manifest.id))];
      if (frames.some((frame) => frame !== null && isFromFrame(frame, event))) setPanelFor(app);
    };
    window.addEventListener("zuvi:ext.focus", onFocus);
    window.addEventListener("message", onMessage);
    onCleanup(() => {
      stopDaemon();
      window.removeEventListener("zuvi:ext.focus", onFocus);
      window.removeEventListener("message", onMessage);
    });
  });

  return (
    <div class="zuvi-app-stage" data-layout={props.layout} data-focus-scope={props.focusScope}>
      <For each={shownIds()}>
        {(id) => {
          // The record is kept while the item leaves the list, so nothing reads a missing app.
          const app = createMemo<InstalledApp>((previous) => appById(id) ?? previous!, appById(id)!);
          const active = () => activeId() === id;
          return (
            <div class={`zuvi-app-stage-item${active() ? " active" : ""}`} aria-hidden={active() ? undefined : "true"} data-stage-app={id}>
              <Show when={mobilePreviews.has(id)} fallback={<AppWindow app={app()} active={active()} />}>
                <MobilePreview app={app()} active={active()} />
              </Show>
            </div>
          );
        }}
      </For>
      <Show when={panelFor()}>
        {(app) => (
          <ProviderPanel pluginId={app().manifest.id} pluginName={app().manifest.name || app().manifest.id} onClose={() => setPanelFor(null)} />
        )}
      </Show>
    </div>
  );
}
