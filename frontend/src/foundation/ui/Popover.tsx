import { createEffect, createSignal, on, onCleanup, Show, type JSX } from "solid-js";
import { choosePlacement, horizontalShift, scrollContainerOf, visibleBounds, type PanelPlacement } from "./placement";

export interface PopoverProps {
  trigger: (open: () => boolean, toggle: () => void) => JSX.Element;
  children: (close: () => void, placement: () => PanelPlacement) => JSX.Element;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  placement?: "auto" | PanelPlacement;
  minPanelHeight?: number;
  panelClass?: string;
}

/** A panel that opens above or below its trigger, by the room in its scroll container, and stays inside the window. */
export function Popover(props: PopoverProps): JSX.Element {
  let root: HTMLDivElement | undefined;
  let panel: HTMLDivElement | undefined;
  const [internalOpen, setInternalOpen] = createSignal(false);
  const [placement, setPlacement] = createSignal<PanelPlacement>("bottom");
  const [shift, setShift] = createSignal(0);

  const isOpen = () => (props.open !== undefined ? props.open : internalOpen());

  const computePlacement = () => {
    const wanted = props.placement ?? "auto";
    if (wanted !== "auto") return setPlacement(wanted);
    if (!root) return;
    const trigger = root.getBoundingClientRect();
    setPlacement(choosePlacement(visibleBounds(scrollContainerOf(root)), trigger, props.minPanelHeight ?? 160));
  };

  const setOpen = (next: boolean) => {
    if (next === isOpen()) return;
    if (props.open === undefined) setInternalOpen(next);
    props.onOpenChange?.(next);
  };
  const toggle = () => {
    if (!isOpen()) computePlacement();
    setOpen(!isOpen());
  };
  const close = () => setOpen(false);

  // An externally opened popover places itself too.
  createEffect(on(isOpen, (open) => open && computePlacement(), { defer: true }));

  createEffect(() => {
    if (!isOpen()) return setShift(0);
    let frame = 0;
    const keepInside = () => {
      if (!panel) return;
      const rect = panel.getBoundingClientRect();
      const current = shift();
      setShift(horizontalShift(rect.left - current, rect.right - current, window.innerWidth));
    };
    const loop = () => {
      keepInside();
      frame = requestAnimationFrame(loop);
    };
    frame = requestAnimationFrame(loop);
    const onPointerDown = (event: PointerEvent) => {
      if (root && event.target instanceof Node && !root.contains(event.target)) close();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("resize", keepInside);
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    onCleanup(() => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", keepInside);
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
    });
  });

  return (
    <div ref={root} class="zuvi-popover relative inline-flex">
      {props.trigger(isOpen, toggle)}
      <Show when={isOpen()}>
        <div
          ref={panel}
          data-placement={placement()}
          class={`zuvi-popover-panel absolute left-0 z-40 rounded-[var(--ma-radius,8px)] bg-elevated p-1 text-fg shadow-xl ring-1 ring-white/5 ${props.panelClass ?? ""}`}
          style={{
            top: placement() === "bottom" ? "calc(100% + 6px)" : undefined,
            bottom: placement() === "top" ? "calc(100% + 6px)" : undefined,
            transform: shift() ? `translateX(${shift()}px)` : undefined,
          }}
        >
          {props.children(close, placement)}
        </div>
      </Show>
    </div>
  );
}
