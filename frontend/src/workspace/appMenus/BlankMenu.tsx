// The blank menu: the apps resting in the background or asleep, in the reopen order, at most 30
// rows until expanded (the expanded list moves to the top over a backdrop). A row's pin toggles
// the favourite and leaves the menu open; the row itself reopens the app.
import { createSignal, For, Show, type JSX } from "solid-js";
import { Dynamic, Portal } from "solid-js/web";
import type { InstalledApp } from "../../apps";
import { appTileIconSeam, type AppMenuServices } from "../seams";
import { blankMenuRows, EXPANDED_MENU_TOP } from "./menuRules";
import { MenuFrame } from "./MenuFrame";
import { pageZoom } from "../sessions/ListMenu";

export interface BlankMenuProps {
  x: number;
  y: number;
  candidates: InstalledApp[];
  services: AppMenuServices;
  onReopen(appId: string): void;
  onToggleFavorite(appId: string): void;
  onClose(): void;
}

export function BlankMenu(props: BlankMenuProps): JSX.Element {
  const [expanded, setExpanded] = createSignal(false);
  const view = () => blankMenuRows(props.candidates, expanded());

  const row = (app: InstalledApp) => {
    const id = app.manifest.id;
    const sleeping = app.status === "stopped";
    const favorite = () => props.services.isFavorite(id);
    return (
      <div
        role="menuitem"
        tabindex="0"
        class="zuvi-app-menu-item zuvi-app-menu-row"
        data-app-id={id}
        title={`${id} · ${sleeping ? "休眠" : "后台运行"}`}
        on:click={() => props.onReopen(id)}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          props.onReopen(id);
        }}
      >
        <button
          type="button"
          class="zuvi-app-menu-pin"
          classList={{ "zuvi-app-menu-pin--on": favorite() }}
          title={favorite() ? "取消收藏" : "收藏置顶"}
          aria-pressed={favorite()}
          on:click={(event) => {
            event.stopPropagation();
            props.onToggleFavorite(id);
          }}
          onKeyDown={(event) => event.stopPropagation()}
        >
          {favorite() ? "★" : "☆"}
        </button>
        <span class="zuvi-app-menu-icon" aria-hidden="true">
          <Dynamic component={appTileIconSeam.get()} plugin={app} installed />
        </span>
        <span class="zuvi-app-menu-name">{app.manifest.name || id}</span>
        <span class="zuvi-app-menu-glyph" aria-hidden="true">{sleeping ? "💤" : "🌙"}</span>
      </div>
    );
  };

  return (
    <>
      <Show when={expanded()}>
        <Portal mount={document.body}>
          <div class="zuvi-app-menu-backdrop" aria-hidden="true" />
        </Portal>
      </Show>
      <MenuFrame
        x={props.x}
        y={expanded() ? EXPANDED_MENU_TOP * pageZoom() : props.y}
        kind="blank"
        label="可恢复的应用"
        layoutKey={`${expanded()}:${props.candidates.length}`}
        onClose={props.onClose}
      >
        <Show when={props.candidates.length > 0} fallback={<div class="zuvi-app-menu-empty">无可恢复的应用</div>}>
          <div class="zuvi-app-menu-rows">
            <For each={view().rows}>{row}</For>
          </div>
          <Show when={view().hidden > 0}>
            <button type="button" role="menuitem" class="zuvi-app-menu-item" data-action="expand" on:click={(event) => {
                const menu = event.currentTarget.closest<HTMLElement>("[data-app-menu]");
                setExpanded(true);
                // The long list starts at its first row, not where the expand row was.
                if (menu) menu.scrollTop = 0;
              }}
            >
              <span>{`更多 (${view().hidden})`}</span>
              <span class="zuvi-app-menu-caret" aria-hidden="true">▼</span>
            </button>
          </Show>
        </Show>
      </MenuFrame>
    </>
  );
}
