// The frame pool's controller: keeps the pool in step with the app list and reacts to the daemon's
// app events. Mounted once per window; unmounting it destroys every frame.
import { createEffect, onCleanup, onMount } from "solid-js";
import { daemonEventSignal, isValidPluginId } from "../../foundation/daemon";
import type { InstalledApp } from "../api/installed";
import { framePool } from "../frames/framePool";

export interface AppFramePoolProps {
  plugins: readonly InstalledApp[];
}

export function AppFramePool(props: AppFramePoolProps): null {
  const pool = framePool();
  createEffect(() => pool.reconcileFrames(props.plugins));

  const latest = daemonEventSignal();
  createEffect(() => {
    const event = latest();
    if (!event || !isValidPluginId(event.pluginId)) return;
    switch (event.type) {
      case "ext.code.changed":
      case "ext.debug.enabled":
        pool.reloadApp(event.pluginId);
        break;
      case "ext.data.changed":
        pool.postDataChanged(event.pluginId, event.command);
        break;
      case "ext.uninstalled":
        pool.destroyApp(event.pluginId);
        break;
    }
  });

  onMount(() => {
    const onRefresh = (event: Event) => {
      const pluginId = (event as CustomEvent).detail?.pluginId;
      if (isValidPluginId(pluginId)) pool.reloadApp(pluginId);
    };
    window.addEventListener("zuvi.ext.tab.refresh", onRefresh);
    onCleanup(() => window.removeEventListener("zuvi.ext.tab.refresh", onRefresh));
  });
  onCleanup(() => pool.reconcileFrames([]));
  return null;
}
