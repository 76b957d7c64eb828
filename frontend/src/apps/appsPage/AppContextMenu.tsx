// The context menu of a card: at the pointer, kept inside the window, closed by a click outside,
// Escape or scrolling.
import { For, onCleanup, onMount, Show, type JSX } from "solid-js";

export interface MenuEntry {
  label: string;
  run?: () => void;
  danger?: boolean;
  separator?: boolean;
}

export const MENU_MARGIN_PX = 8;

/** Where a menu of the given size goes so it stays inside the window with a margin. */
export function clampMenu(x: number, y: number, width: number, height: number, viewWidth: number, viewHeight: number) {
  return {
    left: Math.max(MENU_MARGIN_PX, Math.min(x, viewWidth - width - MENU_MARGIN_PX)),
    top: Math.max(MENU_MARGIN_PX, Math.min(y, viewHeight - height - MENU_MARGIN_PX)),
  };
}

export function AppContextMenu(props: { x: number; y: number; entries: MenuEntry[]; onClose(): void }): JSX.Element {
  let menu!: HTMLDivElement;
  onMount(() => {
    const place = clampMenu(props.x, props.y, menu.offsetWidth, menu.offsetHeight, window.innerWidth, window.innerHeight);
    menu.style.left = `${place.left}px`;
    menu.style.top = `${place.top}px`;
    const outside = (event: Event) => {
      if (!menu.contains(event.target as Node)) props.onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // The menu takes this Escape: the page around it must not close too.
      event.preventDefault();
      props.onClose();
    };
    const close = () => props.onClose();
    document.addEventListener("pointerdown", outside, true);
    document.addEventListener("keydown", key, true);
    window.addEventListener("scroll", close, true);
    onCleanup(() => {
      document.removeEventListener("pointerdown", outside, true);
      document.removeEventListener("keydown", key, true);
      window.removeEventListener("scroll", close, true);
    });
  });
  return (
    <div ref={menu} role="menu" data-apps-menu class="fixed z-[800] min-w-40 rounded-lg border border-border bg-elevated p-1 text-xs shadow-lg" style={{ left: `${props.x}px`, top: `${props.y}px` }}>
      <For each={props.entries}>
        {(entry) => (
          <Show when={!entry.separator} fallback={<div class="my-1 border-t border-border" />}>
            <button
              type="button"
              role="menuitem"
              class={`block w-full rounded-md px-2 py-1.5 text-left hover:bg-panel-2 ${entry.danger ? "text-danger" : ""}`}
              onClick={() => {
                props.onClose();
                entry.run?.();
              }}
            >
              {entry.label}
            </button>
          </Show>
        )}
      </For>
    </div>
  );
}
