// The frame's listeners that drive the sidebar's dock state: the wide-window query and the frame's
// width, leaving and re-entering, clicks outside, drags and swipes, Escape, the modal drawer's
// focus rules and the workspace shortcuts.
import { createEffect, on, onCleanup } from "solid-js";
import { registerSidebarControl } from "../../foundation/chrome/sidebarControl";
import { detectPlatform } from "../../foundation/chrome/platform";
import { isPointInOverlay } from "../../foundation/ui/overlayAreas";
import { splitControls } from "../split/splitControls";
import { edgeDragFires } from "../split/edgeDrag";
import { CLOSE_DELAY_MS, EDGE_STRIP_WIDTH, REENTRY_DISTANCE, WIDE_MEDIA_QUERY, type SidebarDock } from "./dockState";
import { matchShortcut } from "./shortcuts";
import { SwipeDetector, type Swipe, type SwipeOwner } from "./swipeDetector";

export const SIDEBAR_TOGGLES = '.zuvi-window-chrome-agent-toggle, [aria-controls="zuvi-agent-sidebar"]';
const MENUS_AND_DIALOGS = '[role="menu"], [data-list-menu], [role="dialog"], [role="alertdialog"]';
const NO_DRAG_START = 'input, textarea, select, [contenteditable=""], [contenteditable="true"], [role="menu"], [role="dialog"]';
const WINDOW_CHROME = ".zuvi-window-chrome";
const PREVIEW_FULLSCREEN = "zuvi-preview-fullscreen";
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';
/** A left swipe this long on the agent content goes home. */
const HOME_SWIPE_MIN_MS = 500;

export interface SidebarFrameParts {
  frameRoot(): HTMLElement | undefined;
  slot(): HTMLElement | undefined;
  agentContent(): HTMLElement | undefined;
  standaloneShown(): boolean;
  appsPageShown(): boolean;
  /** Navigates the window's router. */
  navigate(path: string): void;
}

export type SidebarWiring = ReturnType<typeof createSidebarWiring>;

/** The zoom of the frame's root (the display preferences scale the workspace). */
function zoomOf(element: HTMLElement | undefined): number {
  if (!element) return 1;
  const zoom = Number.parseFloat(getComputedStyle(element).zoom || "1");
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

const widthOf = (element: HTMLElement | undefined) => (element ? Number.parseFloat(getComputedStyle(element).width) : Number.NaN);

export function createSidebarWiring(dock: SidebarDock, parts: SidebarFrameParts) {
  let closeTimer: ReturnType<typeof setTimeout> | undefined;
  // After a drag the pointer must come further back before the edge may reopen the float.
  let guardDistance = REENTRY_DISTANCE;

  const cancelClose = () => {
    if (closeTimer !== undefined) clearTimeout(closeTimer);
    closeTimer = undefined;
  };
  const closeAllowed = () => dock.floatOpen() && !dock.menusOpen() && dock.mayAutoClose();
  const scheduleClose = () => {
    cancelClose();
    if (!closeAllowed()) return;
    closeTimer = setTimeout(() => {
      closeTimer = undefined;
      if (closeAllowed()) dock.setFloatOpen(false);
    }, CLOSE_DELAY_MS);
  };

  const armGuard = (distance = REENTRY_DISTANCE) => {
    guardDistance = distance;
    dock.setSuppressReentry(true);
  };
  const closeFloatGuarded = (distance?: number) => {
    if (!dock.floatOpen()) return;
    cancelClose();
    dock.setFloatOpen(false);
    armGuard(distance);
  };

  /** Navigation from inside the sidebar: the drawer closes, and so does the float. */
  const closeAsNavigation = () => {
    if (!dock.wideMode()) dock.setDrawerOpen(false);
    closeFloatGuarded();
  };

  const remeasure = () => dock.measure(widthOf(parts.frameRoot()));

  const togglePin = () =>
    dock.togglePin(
      zoomOf(parts.frameRoot()),
      (minWidth) => window.dispatchEvent(new CustomEvent("zuvi:ensure-agent-pane-width", { detail: { minWidth } })),
      remeasure,
    );

  /** Opens the sidebar as it shows in this window (float or drawer). */
  const reveal = () => {
    if (dock.visible()) return;
    if (dock.wideMode()) {
      dock.setSuppressReentry(false);
      dock.setFloatOpen(true);
    } else dock.setDrawerOpen(true);
  };

  const edgeMouseEnter = (event: MouseEvent) => {
    cancelClose();
    if (event.buttons !== 0 || dock.suppressReentry() || dock.effectivelyDocked()) return;
    if (document.body.classList.contains(PREVIEW_FULLSCREEN)) return;
    dock.setFloatOpen(true);
  };

  // A pointer that touched the edge and went away without entering the float lets it go too.
  const edgeMouseLeave = () => scheduleClose();

  /** A leftward drag on the sidebar (or from its close edge) sends it away; cancelled, it comes back. */
  const sidebarPointerDown = (down: PointerEvent) => {
    if (down.button !== 0 || down.pointerType !== "mouse") return;
    if (down.target instanceof Element && down.target.closest(NO_DRAG_START)) return;
    const slot = parts.slot();
    if (!slot) return;
    let previous: { preference: boolean; float: boolean } | null = null;
    const onMove = (event: PointerEvent) => {
      if (event.pointerId !== down.pointerId || previous) return;
      if (!edgeDragFires("left", event.clientX - down.clientX, event.clientY - down.clientY)) return;
      previous = { preference: dock.dockedPreference(), float: dock.floatOpen() };
      try {
        slot.setPointerCapture(down.pointerId);
      } catch {
        // capture is only a nicety here
      }
      if (previous.preference) dock.setDockedPreference(false);
      cancelClose();
      dock.setFloatOpen(false);
      armGuard(3 * EDGE_STRIP_WIDTH);
    };
    const finish = (released: boolean) => {
      window.removeEventListener("pointermove", onMove, true);
      window.removeEventListener("pointerup", onUp, true);
      window.removeEventListener("pointercancel", onCancel, true);
      window.removeEventListener("blur", onBlur);
      if (!previous) return;
      if (released) {
        const swallow = (event: Event) => {
          event.preventDefault();
          event.stopPropagation();
        };
        window.addEventListener("click", swallow, { capture: true, once: true });
        setTimeout(() => window.removeEventListener("click", swallow, { capture: true }), 0);
        return;
      }
      if (previous.preference) dock.setDockedPreference(true);
      dock.setSuppressReentry(false);
      if (previous.float) dock.setFloatOpen(true);
    };
    const onUp = (event: PointerEvent) => {
      if (event.pointerId === down.pointerId) finish(true);
    };
    const onCancel = (event: PointerEvent) => {
      if (event.pointerId === down.pointerId) finish(false);
    };
    const onBlur = () => finish(false);
    window.addEventListener("pointermove", onMove, true);
    window.addEventListener("pointerup", onUp, true);
    window.addEventListener("pointercancel", onCancel, true);
    window.addEventListener("blur", onBlur);
  };

  const swipeOwner = (onSwipe: (swipe: Swipe) => void, defers?: SwipeOwner["defers"], onGestureEnd?: () => void): SwipeOwner => ({
    now: () => performance.now(),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    onSwipe,
    defers,
    onGestureEnd,
  });

  let backSent = false;
  const contentSwipes = new SwipeDetector(
    swipeOwner(
      (swipe) => {
        if (parts.standaloneShown()) {
          if (backSent) return;
          backSent = true;
          window.dispatchEvent(new CustomEvent(parts.appsPageShown() ? "zuvi:apps-back" : "zuvi:return-to-agent-content"));
          return;
        }
        if (swipe.direction === "left") {
          if (dock.floatOpen()) closeFloatGuarded();
          else if (swipe.durationMs >= HOME_SWIPE_MIN_MS) {
            window.dispatchEvent(new CustomEvent("zuvi:exit-preview-fullscreen"));
            parts.navigate("/");
          }
        } else if (dock.wideMode() && !dock.effectivelyDocked() && !dock.floatOpen()) {
          dock.setSuppressReentry(false);
          dock.setFloatOpen(true);
        }
      },
      // An immediate left swipe would fight the content's own horizontal scrolling.
      (direction) => direction === "left" && !parts.standaloneShown() && !dock.floatOpen(),
      () => {
        backSent = false;
      },
    ),
  );
  const sidebarSwipes = new SwipeDetector(
    swipeOwner((swipe) => {
      if (swipe.direction !== "left") return;
      if (dock.floatOpen()) closeFloatGuarded();
      else if (dock.effectivelyDocked()) dock.setDockedPreference(false);
      if (dock.modalDrawer()) dock.setDrawerOpen(false);
    }),
  );

  function feedSwipes(element: HTMLElement, detector: SwipeDetector): () => void {
    const down = (event: PointerEvent) => detector.pointerDown(event);
    const move = (event: PointerEvent) => {
      if (detector.pointerMove(event) && event.cancelable) event.preventDefault();
    };
    const up = (event: PointerEvent) => detector.pointerUp(event);
    const cancel = (event: PointerEvent) => detector.pointerCancel(event.pointerId);
    const wheel = (event: WheelEvent) => {
      if (event.ctrlKey) return; // a pinch zoom
      const scale = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? element.clientWidth : 1;
      detector.wheel(event.deltaX * scale, event.deltaY * scale);
    };
    element.addEventListener("pointerdown", down);
    element.addEventListener("pointermove", move);
    element.addEventListener("pointerup", up);
    element.addEventListener("pointercancel", cancel);
    element.addEventListener("wheel", wheel, { passive: true });
    return () => {
      element.removeEventListener("pointerdown", down);
      element.removeEventListener("pointermove", move);
      element.removeEventListener("pointerup", up);
      element.removeEventListener("pointercancel", cancel);
      element.removeEventListener("wheel", wheel);
      detector.reset();
    };
  }

  const runShortcut = (id: string): boolean => {
    switch (id) {
      case "session.new":
        window.dispatchEvent(new CustomEvent("zuvi:newSessionViewOpened"));
        window.dispatchEvent(new CustomEvent("zuvi:exit-preview-fullscreen"));
        closeAsNavigation();
        parts.navigate("/");
        return true;
      case "layout.toggleSidebar":
        dock.toggle();
        return true;
      case "layout.toggleRightPane": {
        const split = splitControls();
        split?.toggleAppPane();
        return split !== null;
      }
      case "layout.toggleFloating":
        togglePin();
        return true;
      case "layout.settings":
        window.dispatchEvent(new CustomEvent("zuvi:open-settings", { detail: {} }));
        return true;
      case "session.search":
        reveal();
        requestAnimationFrame(() => window.dispatchEvent(new CustomEvent("zuvi:focus-session-search")));
        return true;
      default:
        return false;
    }
  };

  /** Attaches the listeners; call once the frame's elements exist, inside the frame's owner. */
  function start(): void {
    const slot = parts.slot()!;
    const platform = detectPlatform();

    const media = window.matchMedia(WIDE_MEDIA_QUERY);
    dock.setWideMode(media.matches);
    const onMedia = (event: MediaQueryListEvent) => dock.setWideMode(event.matches);
    media.addEventListener("change", onMedia);
    const resize = new ResizeObserver(remeasure);
    const root = parts.frameRoot();
    if (root) resize.observe(root);
    remeasure();

    const inSlot = (target: EventTarget | null) => target instanceof Node && slot.contains(target);
    const inRect = (x: number, y: number, rect: { left: number; top: number; right: number; bottom: number } | null) =>
      Boolean(rect && x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom);

    const onSlotLeave = () => scheduleClose();
    const onSlotFocusOut = (event: FocusEvent) => {
      const next = event.relatedTarget;
      if (next instanceof Node && next !== document.body && !slot.contains(next)) scheduleClose();
    };
    slot.addEventListener("mouseleave", onSlotLeave);
    slot.addEventListener("mouseenter", cancelClose);
    slot.addEventListener("mousemove", cancelClose);
    slot.addEventListener("focusin", cancelClose);
    slot.addEventListener("focusout", onSlotFocusOut);
    slot.addEventListener("pointerdown", sidebarPointerDown);

    const onPointerMove = (event: PointerEvent) => {
      if (event.buttons === 0) dock.noteButtonsReleased();
      if (dock.suppressReentry() && event.clientX > guardDistance && (guardDistance === REENTRY_DISTANCE || event.buttons === 0)) {
        dock.setSuppressReentry(false);
      }
      if (dock.menusOpen() && dock.floatOpen()) {
        const slotRect = slot.getBoundingClientRect();
        if (!inRect(event.clientX, event.clientY, slotRect) && !inRect(event.clientX, event.clientY, dock.menuUnion())) {
          dock.forgetMenus();
          scheduleClose();
        }
      }
    };
    const onPointerDownOutside = (event: PointerEvent) => {
      if (!dock.floatOpen()) return;
      const target = event.target;
      if (inSlot(target)) return;
      if (target instanceof Element && target.closest(`${SIDEBAR_TOGGLES}, ${MENUS_AND_DIALOGS}`)) return;
      if (isPointInOverlay(event.clientX, event.clientY)) return;
      closeFloatGuarded();
    };
    const openDialogOutside = () =>
      [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].some((dialog) => dialog !== slot && dialog.getClientRects().length > 0);
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        // A menu or dialog over the sidebar takes its own Escape first.
        if (event.defaultPrevented || dock.menusOpen() || openDialogOutside()) return;
        if (dock.floatOpen()) {
          cancelClose();
          dock.setFloatOpen(false);
        } else if (dock.modalDrawer()) dock.setDrawerOpen(false);
        return;
      }
      if (event.defaultPrevented) return;
      const id = matchShortcut(event, platform);
      if (id && runShortcut(id)) event.preventDefault();
    };
    const onFocusIn = (event: FocusEvent) => {
      if (!dock.modalDrawer()) return;
      const target = event.target;
      if (inSlot(target) || (target instanceof Element && target.closest(WINDOW_CHROME))) return;
      slot.focus({ preventScroll: true });
    };
    const onDrawerKey = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || !dock.modalDrawer()) return;
      const items = [...slot.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.getClientRects().length > 0);
      if (items.length === 0) return event.preventDefault();
      const first = items[0]!;
      const last = items[items.length - 1]!;
      const active = document.activeElement;
      if (event.shiftKey && (active === first || active === slot)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    const onFocusSearchRequest = () => reveal();
    window.addEventListener("pointermove", onPointerMove, true);
    document.addEventListener("pointerdown", onPointerDownOutside, true);
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("focusin", onFocusIn);
    slot.addEventListener("keydown", onDrawerKey);
    window.addEventListener("zuvi:focus-session-search", onFocusSearchRequest, true);

    const classWatch = new MutationObserver(() => {
      if (document.body.classList.contains(PREVIEW_FULLSCREEN) && dock.floatOpen()) dock.setFloatOpen(false);
    });
    classWatch.observe(document.body, { attributes: true, attributeFilter: ["class"] });

    const stopSidebarSwipes = feedSwipes(slot, sidebarSwipes);
    let stopContentSwipes = () => {};
    createEffect(
      on(parts.agentContent, (content) => {
        stopContentSwipes();
        stopContentSwipes = content ? feedSwipes(content, contentSwipes) : () => {};
      }),
    );

    // The modal drawer takes the focus and gives it back when it closes.
    let restoreFocus: HTMLElement | null = null;
    createEffect(
      on(dock.modalDrawer, (modal, wasModal) => {
        if (modal) {
          restoreFocus = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
          slot.focus({ preventScroll: true });
        } else if (wasModal) {
          const target = restoreFocus;
          restoreFocus = null;
          if (target?.isConnected && (inSlot(document.activeElement) || document.activeElement === document.body)) target.focus({ preventScroll: true });
        }
      }),
    );
    // A sidebar that hides while it holds the focus hands it to the toggle.
    createEffect(
      on(dock.visible, (visible) => {
        if (visible || !inSlot(document.activeElement)) return;
        const toggle = [...document.querySelectorAll<HTMLElement>(SIDEBAR_TOGGLES)].find((element) => element.getClientRects().length > 0);
        toggle?.focus({ preventScroll: true });
      }),
    );

    const releaseControl = registerSidebarControl({ isOpen: dock.visible, toggle: dock.toggle });

    onCleanup(() => {
      releaseControl();
      cancelClose();
      stopContentSwipes();
      stopSidebarSwipes();
      classWatch.disconnect();
      resize.disconnect();
      media.removeEventListener("change", onMedia);
      slot.removeEventListener("mouseleave", onSlotLeave);
      slot.removeEventListener("mouseenter", cancelClose);
      slot.removeEventListener("mousemove", cancelClose);
      slot.removeEventListener("focusin", cancelClose);
      slot.removeEventListener("focusout", onSlotFocusOut);
      slot.removeEventListener("pointerdown", sidebarPointerDown);
      slot.removeEventListener("keydown", onDrawerKey);
      window.removeEventListener("pointermove", onPointerMove, true);
      document.removeEventListener("pointerdown", onPointerDownOutside, true);
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("focusin", onFocusIn);
      window.removeEventListener("zuvi:focus-session-search", onFocusSearchRequest, true);
    });
  }

  /** A menu drawn inside the sidebar (the account row's) closed because the pointer left it and
   * the sidebar: the float closes as it would after the pointer left with no menu open. */
  const menuLeft = () => {
    dock.forgetMenus();
    scheduleClose();
  };

  return { start, closeAsNavigation, togglePin, edgeMouseEnter, edgeMouseLeave, menuLeft };
}
