// Seam to the sessions list's own menu component, which other views open at a point too (file
// links, for one). Until the sessions list lands, a plain menu with the same behaviour stands in:
// on the body, kept 8 px inside the window, closed by a click outside, Escape or scrolling.
import { createSignal, For, onCleanup, onMount, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { createSeam, SeamPlaceholder } from "./seam";

export interface ListMenuItem {
  id: string;
  label: string;
  danger?: boolean;
  onSelect: () => void;
}

export interface ListMenuProps {
  x: number;
  y: number;
  /** The menu's accessible name. */
  label: string;
  items: readonly ListMenuItem[];
  onClose: () => void;
}

const MENU_COMING = "the sessions list's menu";
const EDGE = 8;

function InterimListMenu(props: ListMenuProps): JSX.Element {
  // Rendered without a request (the seam gallery), it says what it stands for.
  if (!props.items) return <SeamPlaceholder seam="ListMenu" coming={`Coming here: ${MENU_COMING}; a plain menu stands in.`} />;
  let menu: HTMLDivElement | undefined;
  const [place, setPlace] = createSignal({ left: props.x, top: props.y });

  const focusItem = (step: number) => {
    const items = [...(menu?.querySelectorAll<HTMLButtonElement>("[role=menuitem]") ?? [])];
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    items[(at + step + items.length) % items.length]!.focus();
  };

  onMount(() => {
    const previousFocus = document.activeElement;
    const rect = menu!.getBoundingClientRect();
    setPlace({
      left: Math.max(EDGE, Math.min(props.x, window.innerWidth - EDGE - rect.width)),
      top: Math.max(EDGE, Math.min(props.y, window.innerHeight - EDGE - rect.height)),
    });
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
    const onScroll = () => props.onClose();
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("blur", onScroll);
    onCleanup(() => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("blur", onScroll);
      if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus({ preventScroll: true });
    });
  });

  return (
    <Portal mount={document.body}>
      <div
        ref={menu}
        role="menu"
        aria-label={props.label}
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
              onClick={() => item.onSelect()}
            >
              {item.label}
            </button>
          )}
        </For>
      </div>
    </Portal>
  );
}

export const listMenuSeam = createSeam<(props: ListMenuProps) => JSX.Element>("ListMenu", "component", MENU_COMING, InterimListMenu);
