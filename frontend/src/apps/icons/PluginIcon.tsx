// An installed app's icon, served by the daemon. The manifest says whether the app has one; without
// it, or when the image fails to load, a generic package glyph of the same size takes its place so
// rows and tiles keep their layout.
import { createEffect, createSignal, on, Show } from "solid-js";
import Package from "lucide-solid/icons/package";
import { daemonUrl } from "../../foundation/bridge/runtime";
import type { InstalledApp } from "../api/installed";

export interface PluginIconProps {
  app: InstalledApp;
  size: number;
  class?: string;
}

export function pluginIconUrl(appId: string): string {
  return daemonUrl(`/ext/${encodeURIComponent(appId)}/icon`);
}

export function PluginIcon(props: PluginIconProps) {
  const [failed, setFailed] = createSignal(false);
  // A failure belongs to one app's image: another app (or a new icon) gets its own attempt.
  createEffect(on(() => props.app.manifest.id, () => setFailed(false), { defer: true }));
  const hasIcon = () => Boolean(props.app.manifest.icon) && !failed();
  return (
    <Show
      when={hasIcon()}
      fallback={<Package width={props.size} height={props.size} class={props.class} aria-hidden="true" />}
    >
      <img
        src={pluginIconUrl(props.app.manifest.id)}
        class={`zuvi-plugin-icon-img${props.class ? ` ${props.class}` : ""}`}
        width={props.size}
        height={props.size}
        alt=""
        draggable={false}
        onError={() => setFailed(true)}
      />
    </Show>
  );
}
