// A small context menu at the pointer, kept inside the window; closed by a press outside it, by
// Escape and after an item ran.
import { For, onMount } from "solid-js";
import { Portal } from "solid-js/web";
import { dismissOnOutsideOrEscape } from "./dismiss";

export interface MenuItem {
  label: string;
  danger?: boolean;
  run: () => void;
}

export interface MenuRequest {
  x: number;
  y: number;
  items: MenuItem[];
}

const MENU_WIDTH = 180;
const ITEM_HEIGHT = 30;

export function ContextMenu(props: { request: MenuRequest; onClose: () => void }) {
  let menu: HTMLDivElement | undefined;
  const left = () => Math.max(4, Math.min(props.request.x, window.innerWidth - MENU_WIDTH - 4));
  const top = () => Math.max(4, Math.min(props.request.y, window.innerHeight - props.request.items.length * ITEM_HEIGHT - 12));

  dismissOnOutsideOrEscape(() => menu, () => true, () => props.onClose());
  onMount(() => menu?.querySelector<HTMLButtonElement>("button")?.focus());

  return (
    <Portal>
      <div ref={menu} class="tovu-agent tovu-menu-neutral fc-menu" role="menu" style={{ left: `${left()}px`, top: `${top()}px`, width: `${MENU_WIDTH}px` }}>
        <For each={props.request.items}>
          {(item) => (
            <button
              type="button"
              role="menuitem"
              class="fc-menu-item"
              classList={{ "fc-danger": item.danger }}
              onClick={() => {
                props.onClose();
                item.run();
              }}
            >
              {item.label}
            </button>
          )}
        </For>
      </div>
    </Portal>
  );
}
