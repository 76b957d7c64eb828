// The sessions list's menu: mounted on the body, kept 8 px inside the window after the page zoom,
// closed by a click outside, Escape or scrolling. While open its rectangle is registered as an
// overlay area so the sidebar does not treat a click on it as a click outside.
import { createSignal, For, onCleanup, onMount, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import type { ListMenuProps } from "../../conversation/seams/listMenuSeam";
import { registerOverlayArea } from "../../foundation/ui/overlayAreas";
import { sidebarDock } from "../sidebar/dockState";

const EDGE = 8;

/** The page's CSS zoom: pointer coordinates are in screen pixels, the menu is placed in page pixels. */
export function pageZoom(): number {
  const zoom = Number.parseFloat(getComputedStyle(document.documentElement).zoom || "1");
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

/** Clamps a box at (x, y) so it stays `EDGE` inside a viewport of the given size. */
export function clampInside(x: number, y: number, width: number, height: number, viewWidth: number, viewHeight: number) {
  return {
    left: Math.max(EDGE, Math.min(x, viewWidth - EDGE - width)),
    top: Math.max(EDGE, Math.min(y, viewHeight - EDGE - height)),
  };
}

/** Registers the open menu's rectangle with the sidebar while the owner lives. */
export function useMenuArea(element: () => HTMLElement | undefined): void {
  onCleanup(registerOverlayArea(() => element()?.getBoundingClientRect() ?? null));
}

export function ListMenu(props: ListMenuProps): JSX.Element {
  let menu: HTMLDivElement | undefined;
  const zoom = pageZoom();
  const [place, setPlace] = createSignal({ left: props.x / zoom, top: props.y / zoom });
  useMenuArea(() => menu);

  const focusItem = (step: number) => {
    const items = [...(menu?.querySelectorAll<HTMLButtonElement>("[role=menuitem]") ?? [])];
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    items[(at + step + items.length) % items.length]!.focus({ preventScroll: true });
  };

  onMount(() => {
    const rect = menu!.getBoundingClientRect();
    setPlace(clampInside(props.x / zoom, props.y / zoom, rect.width, rect.height, window.innerWidth / zoom, window.innerHeight / zoom));
    // While it is open, leaving the floating sidebar for the menu does not close the sidebar.
    onCleanup(sidebarDock().registerMenu(menu!.getBoundingClientRect()));
    focusItem(1);
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node && menu?.contains(event.target))) props.onClose();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") props.onClose();
      else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        focusItem(event.key === "ArrowDown" ? 1 : -1);
      }
    };
    const onScroll = (event: Event) => {
      if (!(event.target instanceof Node && menu?.contains(event.target))) props.onClose();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("scroll", onScroll, true);
    onCleanup(() => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("scroll", onScroll, true);
    });
  });

  return (
    <Portal mount={document.body}>
      <div
        ref={menu}
        role="menu"
        aria-label={props.label}
        data-list-menu=""
        class="fixed z-[950] min-w-[168px] rounded-[var(--ma-radius,8px)] bg-elevated p-1 text-fg shadow-xl ring-1 ring-white/5"
        style={{ left: `${place().left}px`, top: `${place().top}px` }}
        onContextMenu={(event) => event.preventDefault()}
      >
        <For each={props.items}>
          {(item) => (
            <button
              type="button"
              role="menuitem"
              data-item={item.id}
              class={`flex h-8 w-full items-center rounded-md px-3 text-left text-xs outline-none hover:bg-panel-2 focus-visible:bg-panel-2 ${item.danger ? "text-danger" : ""}`}
              onClick={() => {
                props.onClose();
                item.onSelect();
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
