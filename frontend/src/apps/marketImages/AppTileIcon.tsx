// The icon of an app tile that may or may not be installed: the installed app's own icon, else the
// market's icon until it fails, else a generic app glyph; dimmed when the app is known not to be
// installed.
import { createEffect, createSignal, Match, on, Switch, type JSX } from "solid-js";
import AppWindow from "lucide-solid/icons/app-window";
import type { InstalledApp } from "../api/installed";
import { PluginIcon } from "../icons/PluginIcon";
import { MarketImage } from "./MarketImage";
import "./appTileIcon.css";

export const APP_TILE_ICON_SIZE = 40;

export interface AppTileIconProps {
  /** The installed app's record. */
  plugin?: InstalledApp | null;
  /** The market's icon address. */
  iconUrl?: string | null;
  installed?: boolean;
}

export function AppTileIcon(props: AppTileIconProps): JSX.Element {
  const [failed, setFailed] = createSignal(false);
  // A failure belongs to one address: a new icon gets its own attempt.
  createEffect(on(() => props.iconUrl, () => setFailed(false), { defer: true }));
  return (
    <span class="zuvi-blank-app-icon" style={props.installed === false ? { opacity: 0.6 } : undefined}>
      <Switch fallback={<AppWindow width={APP_TILE_ICON_SIZE} height={APP_TILE_ICON_SIZE} aria-hidden="true" />}>
        <Match when={props.plugin}>{(plugin) => <PluginIcon app={plugin()} size={APP_TILE_ICON_SIZE} />}</Match>
        <Match when={props.iconUrl && !failed()}>
          <MarketImage src={props.iconUrl} class="zuvi-plugin-icon-img" loading="lazy" onError={() => setFailed(true)} />
        </Match>
      </Switch>
    </span>
  );
}
