// The app pane's tab strip: the right side's tabs with their close buttons, marks and drag, the
// overflow button with its menu, and the "+" button.
import Plus from "lucide-solid/icons/plus";
import X from "lucide-solid/icons/x";
import AppWindow from "lucide-solid/icons/app-window";
import Users from "lucide-solid/icons/users";
import ChevronDown from "lucide-solid/icons/chevron-down";
import { createMemo, createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { translate } from "../../foundation/i18n";
import { appTabMarksSeam } from "../seams";
import { appPaneHooks } from "./paneHooks";
import { MAIN_CHAT_TAB_ID, type PaneTab } from "./paneTabs";
import { availableWidth, createTextMeasurer, layoutButtonsOverlap, layoutStrip, tabWidth } from "./stripOverflow";
import { dropIndicatorX, dropIndex, DRAG_START_PX, PREVIEW_OFFSET_PX } from "./tabDrag";

export interface TabStripProps {
  tabs: PaneTab[];
  activeTabId: string;
  title(tab: PaneTab): string;
  updating(tab: PaneTab): boolean;
  onActivate(tabId: string): void;
  onClose(tabId: string): void;
  onMove(tabId: string, index: number): void;
  /** The app pane's element: a drag released outside it changes nothing. */
  pane(): HTMLElement | undefined;
  /** The installed record of an app tab's app, when the list has it. */
  appRecord(pluginId: string): Readonly<Record<string, unknown>> | undefined;
  /** A tab dragged out of another window would land on this strip. */
  dockTarget?: boolean;
}

const measureText = createTextMeasurer();

interface DragState {
  tab: PaneTab;
  pointerId: number;
  startX: number;
  startY: number;
  started: boolean;
}

export function TabStrip(props: TabStripProps): JSX.Element {
  let strip!: HTMLDivElement;
  const [stripBox, setStripBox] = createSignal<{ width: number; overlap: number; font: string }>({ width: 0, overlap: 0, font: "sans-serif" });
  const [overflowOpen, setOverflowOpen] = createSignal(false);
  const [dragging, setDragging] = createSignal<{ tab: PaneTab; x: number; y: number; indicator: number | null } | null>(null);
  let drag: DragState | null = null;
  let swallowClick = false;

  const marks = () => appTabMarksSeam.get();
  const closable = (tab: PaneTab) => tab.id === props.activeTabId && tab.id !== MAIN_CHAT_TAB_ID;
  const privateApp = (tab: PaneTab) => {
    const app = tab.kind === "plugin" && tab.pluginId ? props.appRecord(tab.pluginId) : undefined;
    return !!app && marks().isPrivate(app);
  };
  const label = (tab: PaneTab) => (privateApp(tab) ? translate("appPane.privateLabel", { title: props.title(tab) }) : props.title(tab));

  function measure(): void {
    if (!strip) return;
    const rect = strip.getBoundingClientRect();
    const buttons = document.querySelector(".zuvi-layout-window-actions")?.getBoundingClientRect() ?? null;
    const overlap = layoutButtonsOverlap(rect, buttons && buttons.width > 0 ? buttons : null);
    setStripBox({ width: rect.width, overlap, font: getComputedStyle(strip).fontFamily || "sans-serif" });
  }

  onMount(() => {
    const observer = new ResizeObserver(measure);
    observer.observe(strip);
    window.addEventListener("resize", measure);
    measure();
    onCleanup(() => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    });
  });

  const layout = createMemo(() => {
    const box = stripBox();
    const widths = props.tabs.map((tab) =>
      tabWidth({ textWidth: measureText(box.font, label(tab)), closable: closable(tab), updating: props.updating(tab) }),
    );
    const active = props.tabs.findIndex((tab) => tab.id === props.activeTabId);
    if (box.width <= 0) return { visible: props.tabs.map((_, index) => index), hidden: [] as number[] };
    return layoutStrip(widths, active, availableWidth(box.width, box.overlap));
  });
  const visibleTabs = () => layout().visible.map((index) => props.tabs[index]!).filter(Boolean);
  const hiddenTabs = () => layout().hidden.map((index) => props.tabs[index]!).filter(Boolean);

  // Reordering: a pointer drag of any tab but the main chat tab, started after a few pixels.
  function onPointerDown(event: PointerEvent, tab: PaneTab): void {
    if (event.button !== 0 || tab.id === MAIN_CHAT_TAB_ID) return;
    if ((event.target as HTMLElement).closest(".zuvi-pane-tab-close")) return;
    const element = event.currentTarget as HTMLElement;
    if (tab.kind === "plugin" && appPaneHooks().beginShellTabDrag?.({ tab, pointer: event, element })) return;
    drag = { tab, pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, started: false };
    window.addEventListener("pointermove", onPointerMove);
    window.addEventListener("pointerup", onPointerUp);
    window.addEventListener("pointercancel", endDrag);
  }

  const insidePane = (x: number, y: number) => {
    const rect = props.pane()?.getBoundingClientRect();
    return !!rect && x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
  };

  /** The other shown tabs' boxes, relative to the strip. */
  function otherTabBoxes(moving: PaneTab): Array<{ id: string; left: number; right: number }> {
    const stripLeft = strip.getBoundingClientRect().left;
    return [...strip.querySelectorAll<HTMLElement>("[data-pane-tab-id]")]
      .filter((element) => element.dataset.paneTabId !== moving.id)
      .map((element) => {
        const rect = element.getBoundingClientRect();
        return { id: element.dataset.paneTabId!, left: rect.left - stripLeft, right: rect.right - stripLeft };
      });
  }

  function onPointerMove(event: PointerEvent): void {
    if (!drag || event.pointerId !== drag.pointerId) return;
    if (!drag.started && Math.hypot(event.clientX - drag.startX, event.clientY - drag.startY) < DRAG_START_PX) return;
    drag.started = true;
    let indicator: number | null = null;
    if (insidePane(event.clientX, event.clientY)) {
      const x = event.clientX - strip.getBoundingClientRect().left;
      indicator = dropIndicatorX(otherTabBoxes(drag.tab), x, strip.clientWidth);
    }
    setDragging({ tab: drag.tab, x: event.clientX + PREVIEW_OFFSET_PX, y: event.clientY + PREVIEW_OFFSET_PX, indicator });
  }

  function onPointerUp(event: PointerEvent): void {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const current = drag;
    endDrag();
    if (!current.started) return;
    swallowClick = true;
    setTimeout(() => (swallowClick = false), 0);
    if (!insidePane(event.clientX, event.clientY)) return;
    const boxes = otherTabBoxes(current.tab);
    const x = event.clientX - strip.getBoundingClientRect().left;
    const targetId = boxes[dropIndex(boxes, x)]?.id;
    const others = props.tabs.filter((tab) => tab.id !== current.tab.id);
    const index = targetId === undefined ? others.length : others.findIndex((tab) => tab.id === targetId);
    props.onMove(current.tab.id, index < 0 ? others.length : index);
  }

  function endDrag(): void {
    drag = null;
    setDragging(null);
    window.removeEventListener("pointermove", onPointerMove);
    window.removeEventListener("pointerup", onPointerUp);
    window.removeEventListener("pointercancel", endDrag);
  }
  onCleanup(endDrag);

  const onTabClick = (tab: PaneTab) => {
    if (swallowClick) return;
    props.onActivate(tab.id);
  };

  const onStripContextMenu = (event: MouseEvent) => {
    const tabElement = (event.target as HTMLElement).closest<HTMLElement>("[data-pane-tab-id]");
    const hooks = appPaneHooks();
    if (tabElement) {
      const tab = props.tabs.find((candidate) => candidate.id === tabElement.dataset.paneTabId);
      if (tab && hooks.openTabMenu) {
        event.preventDefault();
        hooks.openTabMenu(tab, event.clientX, event.clientY);
      }
    } else if (hooks.openBlankMenu) {
      event.preventDefault();
      hooks.openBlankMenu(event.clientX, event.clientY);
    }
  };

  const onAdd = (event: MouseEvent) => {
    const button = event.currentTarget as HTMLElement;
    const open = appPaneHooks().openBlankMenu;
    if (open) {
      const rect = button.getBoundingClientRect();
      open(rect.left, rect.bottom, button);
    } else {
      window.dispatchEvent(new CustomEvent("zuvi:open-apps", { detail: {} }));
    }
  };

  const tabClass = (tab: PaneTab) =>
    [
      "zuvi-pane-tab",
      tab.id === props.activeTabId && "active",
      tab.kind === "plugin" && "zuvi-pane-tab--plugin",
      privateApp(tab) && "zuvi-pane-tab--private",
      closable(tab) && "zuvi-pane-tab--closable",
      dragging()?.tab.id === tab.id && "zuvi-pane-tab--dragging",
    ]
      .filter(Boolean)
      .join(" ");

  return (
    <div
      ref={strip}
      class={props.dockTarget ? "zuvi-pane-strip zuvi-pane-tabs--dock-target" : "zuvi-pane-strip"}
      role="tablist"
      style={{ "padding-right": `${8 + stripBox().overlap}px` }}
      onContextMenu={onStripContextMenu}
    >
      <For each={visibleTabs()}>
        {(tab) => (
          <div
            class={tabClass(tab)}
            role="tab"
            tabIndex={0}
            data-pane-tab-id={tab.id}
            aria-selected={tab.id === props.activeTabId}
            aria-busy={props.updating(tab) ? "true" : undefined}
            title={label(tab)}
            onPointerDown={(event) => onPointerDown(event, tab)}
            onClick={() => onTabClick(tab)}
            onKeyDown={(event) => {
              if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                props.onActivate(tab.id);
              }
            }}
          >
            <span class="zuvi-pane-tab-icon" aria-hidden="true">
              {tab.kind === "builtin" ? <Users size={14} /> : <AppWindow size={14} />}
            </span>
            <span class="zuvi-pane-tab-title">{label(tab)}</span>
            <Show when={props.updating(tab)}>
              <span class="zuvi-pane-tab-spinner" aria-hidden="true" />
            </Show>
            <Show when={tab.kind === "plugin" && tab.pluginId && marks().hasUpdate(tab.pluginId)}>
              <span
                class="zuvi-pane-tab-update-dot"
                role="img"
                title={translate("appPane.updateDot")}
                aria-label={translate("appPane.updateDotLabel", { title: props.title(tab) })}
              />
            </Show>
            <Show when={closable(tab)}>
              <button
                type="button"
                class="zuvi-pane-tab-close"
                title={translate("appPane.closeTab", { title: props.title(tab) })}
                aria-label={translate("appPane.closeTab", { title: props.title(tab) })}
                onClick={(event) => {
                  event.stopPropagation();
                  props.onClose(tab.id);
                }}
              >
                <X size={12} aria-hidden="true" />
              </button>
            </Show>
          </div>
        )}
      </For>
      <Show when={hiddenTabs().length > 0}>
        <div class="zuvi-pane-overflow">
          <button
            type="button"
            class="zuvi-pane-overflow-button"
            title={translate("appPane.overflowTitle", { count: hiddenTabs().length })}
            aria-label={translate("appPane.overflowLabel", { count: hiddenTabs().length })}
            aria-haspopup="menu"
            aria-expanded={overflowOpen()}
            onClick={() => setOverflowOpen((open) => !open)}
          >
            <span>{hiddenTabs().length}</span>
            <ChevronDown size={12} aria-hidden="true" />
          </button>
          <Show when={overflowOpen()}>
            <div class="zuvi-pane-overflow-backdrop" onClick={() => setOverflowOpen(false)} />
            <div class="zuvi-pane-overflow-menu" role="menu" aria-label={translate("appPane.overflowMenu")}>
              <div class="zuvi-pane-overflow-heading">{translate("appPane.overflowMenu")}</div>
              <For each={hiddenTabs()}>
                {(tab) => (
                  <button
                    type="button"
                    role="menuitem"
                    class="zuvi-pane-overflow-item"
                    onClick={() => {
                      setOverflowOpen(false);
                      props.onActivate(tab.id);
                    }}
                  >
                    {label(tab)}
                  </button>
                )}
              </For>
            </div>
          </Show>
        </div>
      </Show>
      <button type="button" class="zuvi-pane-add" title={translate("appPane.openAppList")} aria-label={translate("appPane.openAppList")} onClick={onAdd}>
        <Plus size={14} aria-hidden="true" />
      </button>
      <Show when={dragging()}>
        {(state) => (
          <>
            <Show when={state().indicator !== null}>
              <div class="zuvi-pane-drop-indicator" style={{ left: `${state().indicator}px` }} />
            </Show>
            <Portal>
              <div class="zuvi-pane-drag-preview" style={{ left: `${state().x}px`, top: `${state().y}px` }}>
                <AppWindow size={14} aria-hidden="true" />
                <span>{props.title(state().tab)}</span>
              </div>
            </Portal>
          </>
        )}
      </Show>
    </div>
  );
}
