// The sidebar's dock state, shared by the window chrome's toggle and the workspace frame: whether
// the sidebar is pinned as a column, floats over the content or is a drawer in narrow windows.
// Plain signals and small operations; the frame's listeners (sidebarWiring.ts) drive them.
import { batch, createSignal } from "solid-js";
import { readStoredString, writeStoredString } from "../../foundation/bridge";

export const SIDEBAR_WIDTH = 260;
/** The sidebar plus the narrowest useful agent pane. */
export const DOCK_THRESHOLD = SIDEBAR_WIDTH + 360;
export const DOCK_HYSTERESIS = 40;
export const EDGE_STRIP_WIDTH = 10;
export const REENTRY_DISTANCE = 2 * EDGE_STRIP_WIDTH;
export const CLOSE_DELAY_MS = 160;
export const WIDE_MIN_WIDTH = 1024;
export const WIDE_MEDIA_QUERY = `(min-width: ${WIDE_MIN_WIDTH}px)`;
export const DOCKED_STORAGE_KEY = "zuvi:agent-sidebar-docked";

export type FloatDrag = "none" | "dragging" | "awaiting-entry";

export interface MenuRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface DockStorage {
  read(key: string): string | null;
  write(key: string, value: string): void;
}

const pageStorage: DockStorage = { read: (key) => readStoredString(key), write: (key, value) => writeStoredString(key, value) };

function readPreference(storage: DockStorage): boolean {
  try {
    return storage.read(DOCKED_STORAGE_KEY) === "true";
  } catch {
    return false;
  }
}

export type SidebarDock = ReturnType<typeof createSidebarDock>;

export function createSidebarDock(storage: DockStorage = pageStorage) {
  const [wideMode, setWide] = createSignal(true);
  const [dockedPreference, setPreference] = createSignal(readPreference(storage));
  const [roomForDock, setRoomForDock] = createSignal(false);
  const [lastFrameWidth, setLastFrameWidth] = createSignal(0);
  const [dockPending, setDockPending] = createSignal(false);
  const [floatOpen, setFloat] = createSignal(false);
  const [drawerOpen, setDrawerOpen] = createSignal(false);
  const [floatDrag, setFloatDrag] = createSignal<FloatDrag>("none");
  const [suppressReentry, setSuppressReentry] = createSignal(false);
  const [menus, setMenus] = createSignal<ReadonlySet<MenuRect>>(new Set());

  const effectivelyDocked = () => wideMode() && dockedPreference() && roomForDock();
  const visible = () => (wideMode() ? effectivelyDocked() || floatOpen() : drawerOpen());
  const modalDrawer = () => !wideMode() && drawerOpen();
  const mayAutoClose = () => floatDrag() === "none" && !dockPending();

  function setFloatOpen(open: boolean): void {
    batch(() => {
      if (!open) {
        setMenus(new Set<MenuRect>());
        setFloatDrag("none");
      }
      setFloat(open && !effectivelyDocked() && wideMode());
    });
  }

  function measure(width: number): void {
    if (!Number.isFinite(width) || width <= 0) return;
    batch(() => {
      const first = lastFrameWidth() === 0;
      const keep = roomForDock() || dockPending() || (first && dockedPreference());
      const room = width >= DOCK_THRESHOLD + (keep ? 0 : DOCK_HYSTERESIS);
      setLastFrameWidth(width);
      setRoomForDock(room);
      if (room) setDockPending(false);
      if (effectivelyDocked()) setFloatOpen(false);
    });
  }

  function setDockedPreference(on: boolean): void {
    batch(() => {
      setDockPending(on && lastFrameWidth() < DOCK_THRESHOLD);
      if (on && lastFrameWidth() >= DOCK_THRESHOLD) setRoomForDock(true);
      storage.write(DOCKED_STORAGE_KEY, on ? "true" : "false");
      setPreference(on);
      if (on) setFloatOpen(!effectivelyDocked());
    });
  }

  function setWideMode(wide: boolean): void {
    if (wide === wideMode()) return;
    batch(() => {
      setWide(wide);
      if (wide) setDrawerOpen(false);
      else setFloatOpen(false);
    });
  }

  /** The pin button: pinning in a frame too narrow for a column first asks the agent pane for
   * room (ceil(621 × zoom) px), takes the frame's width again, then flips the preference. */
  function togglePin(zoom: number, ensureAgentPaneWidth: (minWidth: number) => void, remeasure: () => void): void {
    const pinning = !dockedPreference();
    if (pinning && wideMode() && lastFrameWidth() < DOCK_THRESHOLD) {
      ensureAgentPaneWidth(Math.ceil((DOCK_THRESHOLD + 1) * zoom));
      remeasure();
    }
    setDockedPreference(pinning);
  }

  /** The chrome's toggle button. */
  function toggle(): void {
    batch(() => {
      if (!wideMode()) setDrawerOpen(!drawerOpen());
      else if (effectivelyDocked()) setDockedPreference(false);
      else if (floatOpen()) setFloatOpen(false);
      else {
        setSuppressReentry(false);
        setFloatOpen(true);
      }
    });
  }

  function beginFloatDrag(): void {
    batch(() => {
      setFloatDrag("dragging");
      setSuppressReentry(false);
      setFloatOpen(true);
    });
  }

  function endFloatDrag(cancelled: boolean): void {
    if (cancelled) return setFloatOpen(false);
    setFloatDrag(floatOpen() ? "awaiting-entry" : "none");
  }

  /** A pointer event with no button pressed: a finished drag no longer holds the float open. */
  function noteButtonsReleased(): void {
    if (floatDrag() === "awaiting-entry") setFloatDrag("none");
  }

  /** Registers an open menu's screen rectangle; returns its removal. */
  function registerMenu(rect: MenuRect): () => void {
    setMenus((current) => new Set(current).add(rect));
    return () =>
      setMenus((current) => {
        if (!current.has(rect)) return current;
        const next = new Set(current);
        next.delete(rect);
        return next;
      });
  }

  const menusOpen = () => menus().size > 0;
  /** The union of the open menus' rectangles, or null when none is open. */
  const menuUnion = (): MenuRect | null => {
    let union: MenuRect | null = null;
    for (const rect of menus()) {
      union = union
        ? { left: Math.min(union.left, rect.left), top: Math.min(union.top, rect.top), right: Math.max(union.right, rect.right), bottom: Math.max(union.bottom, rect.bottom) }
        : { ...rect };
    }
    return union;
  };

  return {
    wideMode, dockedPreference, roomForDock, lastFrameWidth, dockPending, floatOpen, drawerOpen, floatDrag, suppressReentry,
    effectivelyDocked, visible, modalDrawer, mayAutoClose, menusOpen, menuUnion,
    measure, setFloatOpen, setDockedPreference, togglePin, setWideMode, toggle, beginFloatDrag, endFloatDrag, noteButtonsReleased,
    setDrawerOpen, setSuppressReentry, registerMenu, forgetMenus: () => setMenus(new Set<MenuRect>()),
  };
}

let pageDock: SidebarDock | null = null;

/** The window's one dock state. */
export function sidebarDock(): SidebarDock {
  pageDock ??= createSidebarDock();
  return pageDock;
}
