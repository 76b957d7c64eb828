// The sidebar's place in the frame: the slot (docked column, float or drawer), the left edge strip
// that brings the float, the close edge on its border and the drawer's backdrop.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { edgeDragHandler } from "../split/edgeDrag";
import type { SidebarDock } from "./dockState";
import { Sidebar } from "./Sidebar";
import type { SidebarWiring } from "./sidebarWiring";
import "./sidebar.css";

export interface SidebarSlotProps {
  dock: SidebarDock;
  wiring: SidebarWiring;
  path: string;
  navigate(path: string): void;
  ref(element: HTMLElement): void;
}

export function SidebarSlot(props: SidebarSlotProps): JSX.Element {
  const dock = props.dock;
  const slotClass = () =>
    [
      "tovu-agent-sidebar-slot",
      dock.wideMode() && dock.effectivelyDocked() && "tovu-agent-sidebar-slot--docked",
      dock.wideMode() && !dock.effectivelyDocked() && "tovu-agent-sidebar-slot--float",
      !dock.wideMode() && "tovu-agent-sidebar-slot--drawer",
      dock.visible() && "tovu-agent-sidebar-slot--open",
    ]
      .filter(Boolean)
      .join(" ");
  const startFloatDrag = edgeDragHandler({
    direction: "right",
    onTrigger: () => dock.beginFloatDrag(),
    onEnd: (released) => dock.endFloatDrag(!released),
  });
  // A link followed inside the sidebar is a navigation from it.
  const onClick = (event: MouseEvent) => {
    if (event.target instanceof Element && event.target.closest("a[href]")) props.wiring.closeAsNavigation();
  };

  return (
    <>
      <Show when={dock.wideMode() && !dock.effectivelyDocked()}>
        <div
          class="tovu-agent-sidebar-edge"
          aria-hidden="true"
          onMouseEnter={(event) => props.wiring.edgeMouseEnter(event)}
          onMouseLeave={() => props.wiring.edgeMouseLeave()}
          onPointerDown={startFloatDrag}
        />
      </Show>
      <aside
        ref={props.ref}
        class={slotClass()}
        id="zuvi-agent-sidebar"
        role={dock.modalDrawer() ? "dialog" : undefined}
        aria-modal={dock.modalDrawer() ? "true" : undefined}
        aria-label={dock.modalDrawer() ? translate("nav.sessions") : undefined}
        tabindex={dock.modalDrawer() ? -1 : undefined}
        aria-hidden={dock.visible() ? undefined : "true"}
        inert={!dock.visible()}
        data-drawer-open={dock.drawerOpen() ? "" : undefined}
        onClick={onClick}
      >
        <Sidebar dock={dock} path={props.path} navigate={props.navigate} closeAsNavigation={props.wiring.closeAsNavigation} togglePin={props.wiring.togglePin} menuLeft={props.wiring.menuLeft} />
        <Show when={dock.wideMode()}>
          <div class="tovu-agent-sidebar-close-edge" aria-hidden="true" />
        </Show>
      </aside>
      <Show when={dock.modalDrawer()}>
        <div class="tovu-agent-sidebar-backdrop" data-sidebar-backdrop="" onClick={() => dock.setDrawerOpen(false)} />
      </Show>
    </>
  );
}
