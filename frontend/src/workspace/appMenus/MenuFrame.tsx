// The frame both app-pane menus share: mounted on the body at the pointer, hidden until measured,
// then kept 8 px inside the window after the page zoom. A click outside (seen in the capture
// phase, before anything under it reacts), Escape or the window losing focus closes it; right
// clicks and clicks inside stay inside, so the items listen with native handlers (`on:click`):
// delegated ones would never see a click that stops at the menu.
import { createEffect, createSignal, on, onCleanup, onMount, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { clampInside, pageZoom, useMenuArea } from "../sessions/ListMenu";

export interface MenuFrameProps {
  /** Pointer position in screen pixels. */
  x: number;
  y: number;
  label: string;
  kind: "tab" | "blank";
  /** Changes when the content's size changes, so the menu is placed again. */
  layoutKey?: unknown;
  onClose(): void;
  children: JSX.Element;
}

export function MenuFrame(props: MenuFrameProps): JSX.Element {
  let menu: HTMLDivElement | undefined;
  const [place, setPlace] = createSignal<{ left: number; top: number } | null>(null);
  useMenuArea(() => menu);

  const measure = () => {
    if (!menu) return;
    const zoom = pageZoom();
    // The pointer, the measured box and the viewport are all in screen pixels: clamp there, then
    // turn the corner into page pixels for the zoomed page.
    const rect = menu.getBoundingClientRect();
    const corner = clampInside(props.x, props.y, rect.width, rect.height, window.innerWidth, window.innerHeight);
    setPlace({ left: corner.left / zoom, top: corner.top / zoom });
  };
  createEffect(on([() => props.x, () => props.y, () => props.layoutKey], () => queueMicrotask(measure), { defer: true }));

  onMount(() => {
    measure();
    const onPointerDown = (event: Event) => {
      if (!(event.target instanceof Node && menu?.contains(event.target))) props.onClose();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") props.onClose();
    };
    const onBlur = () => props.onClose();
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("blur", onBlur);
    onCleanup(() => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("blur", onBlur);
    });
  });

  return (
    <Portal mount={document.body}>
      <div
        ref={menu}
        role="menu"
        aria-label={props.label}
        data-app-menu={props.kind}
        class="zuvi-app-menu"
        style={{
          left: `${place()?.left ?? props.x / pageZoom()}px`,
          top: `${place()?.top ?? props.y / pageZoom()}px`,
          visibility: place() ? "visible" : "hidden",
        }}
        on:contextmenu={(event) => {
          event.preventDefault();
          event.stopPropagation();
        }}
        on:click={(event) => event.stopPropagation()}
      >
        {props.children}
      </div>
    </Portal>
  );
}
