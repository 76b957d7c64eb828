// One window's tab drag: reorders inside its strip until the pointer leaves it, then tears the
// tab off into a popout window that follows the pointer, and lands it on another window's strip
// or leaves it where it was released. The pointer, clock, frames, geometry and shell calls come
// in as dependencies so that the whole gesture runs in tests without a browser.
import { dropIndex, DRAG_START_PX, type TabBox } from "../appPane/tabDrag";
import { POPOUT_EVENTS, type PopoutEventName, type PopoutEventPayloads } from "./popoutEvents";
import type { PopoutRect } from "./popoutRegistry";

export const TEAR_OFF_DISTANCE_PX = 32;
export const GRAB_WATCHDOG_MS = 400;
export const STRIP_HIT_SLACK_PX = 12;
/** How far right of the window's left edge a torn window holds the pointer: past the window
 * buttons at the start of a popout's strip. */
export const TORN_GRAB_INSET_PX = 68;

export interface DragPointer {
  clientX: number;
  clientY: number;
  screenX: number;
  screenY: number;
  /** Buttons held now (a move with none finishes the drag). */
  buttons: number;
  /** The button that changed (start: 0 is the primary one). */
  button?: number;
}

export interface DragStartGeometry {
  /** Pointer offset inside the tab (x) and from the strip's top (y). */
  grabX?: number;
  grabY?: number;
  stripTop?: number;
  tabWidth?: number;
}

export interface DragGhost {
  left: number;
  top: number;
  width: number;
}

export interface DragControllerDependencies {
  /** The window's own label ("main" or the popout's). */
  label: string;
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(run: () => void): unknown;
  cancelFrame(handle: unknown): void;
  /** The strip's box in client coordinates, and the boxes of the tabs other than `tabId` (client x). */
  stripBox(): { top: number; bottom: number };
  otherTabBoxes(tabId: string): TabBox[];
  viewport(): { width: number; height: number };
  /** The size a torn-off window gets. */
  tornWindowSize(): { width: number; height: number };
  /** Popouts: true when the window holds exactly one tab, which then moves the window itself. */
  moveWholeWindow(): boolean;
  newLabel(): string;
  openWindow(label: string, rect: PopoutRect): Promise<boolean>;
  moveWindow(label: string, x: number, y: number): void;
  grabWindow(label: string): void;
  emit<N extends PopoutEventName>(name: N, payload: PopoutEventPayloads[N]): void;
  /** Subscribes to strip-rect answers; answers the unsubscribe. */
  listenStripRects(handler: (payload: PopoutEventPayloads[typeof POPOUT_EVENTS.stripRect]) => void): () => void;
  submitTearOff(payload: PopoutEventPayloads[typeof POPOUT_EVENTS.tearOff]): void;
  submitMove(payload: PopoutEventPayloads[typeof POPOUT_EVENTS.moveTab]): void;
  liveReorder(tabId: string, index: number): void;
  setGhost(ghost: DragGhost | null): void;
  setDragging(on: boolean): void;
}

interface Session {
  tabId: string;
  startX: number;
  startY: number;
  grabX: number;
  grabY: number;
  stripTop: number;
  tabWidth: number;
  mode: "reorder" | "torn";
  moved: boolean;
  dropIndex: number | null;
  screenX: number;
  screenY: number;
  lastMoveAt: number;
  tornLabel: string | null;
  size: { width: number; height: number };
  created: boolean;
  handedToSystem: boolean;
  lastRect: PopoutRect | null;
  hit: string | null;
  strips: Map<string, PopoutRect>;
  stopListening: (() => void) | null;
  watchdog: unknown;
  frame: unknown;
}

const insideWithSlack = (rect: PopoutRect, x: number, y: number, slack: number) =>
  x >= rect.x - slack && x <= rect.x + rect.width + slack && y >= rect.y - slack && y <= rect.y + rect.height + slack;

export function createPopoutDragController(deps: DragControllerDependencies) {
  let session: Session | null = null;
  let suppressClick = false;

  const grabPoint = (s: Session) => ({ x: TORN_GRAB_INSET_PX + s.grabX, y: s.grabY });
  const tornRectAt = (s: Session): PopoutRect => {
    const grab = grabPoint(s);
    return { x: s.screenX - grab.x, y: s.screenY - grab.y, width: s.size.width, height: s.size.height };
  };

  function start(tabId: string, pointer: DragPointer, geometry: DragStartGeometry = {}): boolean {
    if (session || (pointer.button ?? 0) !== 0) return false;
    session = {
      tabId,
      startX: pointer.clientX,
      startY: pointer.clientY,
      grabX: geometry.grabX ?? 24,
      grabY: geometry.grabY ?? 16,
      stripTop: geometry.stripTop ?? 0,
      tabWidth: geometry.tabWidth ?? 160,
      mode: "reorder",
      moved: false,
      dropIndex: null,
      screenX: pointer.screenX,
      screenY: pointer.screenY,
      lastMoveAt: deps.now(),
      tornLabel: null,
      size: { width: 0, height: 0 },
      created: false,
      handedToSystem: false,
      lastRect: null,
      hit: null,
      strips: new Map(),
      stopListening: null,
      watchdog: null,
      frame: null,
    };
    deps.setDragging(true);
    return true;
  }

  function move(pointer: DragPointer): void {
    const s = session;
    if (!s) return;
    if (pointer.buttons === 0) {
      finish();
      return;
    }
    const dx = pointer.clientX - s.startX;
    const dy = pointer.clientY - s.startY;
    if (!s.moved && Math.hypot(dx, dy) < DRAG_START_PX) return;
    s.moved = true;
    suppressClick = true;
    if (s.mode === "torn") {
      if (pointer.screenX !== s.screenX || pointer.screenY !== s.screenY) s.lastMoveAt = deps.now();
      s.screenX = pointer.screenX;
      s.screenY = pointer.screenY;
      scheduleFollow(s);
      return;
    }
    s.screenX = pointer.screenX;
    s.screenY = pointer.screenY;
    const viewport = deps.viewport();
    const outside = pointer.clientX < 0 || pointer.clientY < 0 || pointer.clientX >= viewport.width || pointer.clientY >= viewport.height;
    const strip = deps.stripBox();
    const offStrip = pointer.clientY < strip.top - TEAR_OFF_DISTANCE_PX || pointer.clientY > strip.bottom + TEAR_OFF_DISTANCE_PX;
    if (outside || (offStrip && Math.abs(dy) > Math.abs(dx))) {
      tearOff(s);
      return;
    }
    const index = dropIndex(deps.otherTabBoxes(s.tabId), pointer.clientX);
    if (index !== s.dropIndex) {
      s.dropIndex = index;
      deps.liveReorder(s.tabId, index);
    }
    deps.setGhost({ left: pointer.clientX - s.grabX, top: s.stripTop, width: s.tabWidth });
  }

  function tearOff(s: Session): void {
    s.mode = "torn";
    s.lastMoveAt = deps.now();
    deps.setGhost(null);
    const whole = deps.moveWholeWindow();
    s.tornLabel = whole ? deps.label : deps.newLabel();
    s.size = deps.tornWindowSize();
    s.stopListening = deps.listenStripRects((answer) => {
      if (session !== s || answer.requester !== deps.label || answer.label === s.tornLabel) return;
      if (answer.rect) s.strips.set(answer.label, answer.rect);
      else s.strips.delete(answer.label);
    });
    deps.emit(POPOUT_EVENTS.stripQuery, { requester: deps.label });
    armWatchdog(s, GRAB_WATCHDOG_MS);
    const rect = tornRectAt(s);
    s.lastRect = rect;
    if (whole) {
      s.created = true;
      scheduleFollow(s);
      return;
    }
    const label = s.tornLabel;
    void deps.openWindow(label, rect).then((ok) => {
      if (!ok) {
        if (session === s) backToReorder(s);
        return;
      }
      deps.submitTearOff({ tabId: s.tabId, fromLabel: deps.label, newLabel: label, rect });
      if (session !== s) {
        // Released while the window was being made (a quick flick, a busy machine): it still goes
        // to the pointer's last position, as a window made in time follows it there.
        const released = s.handedToSystem ? rect : tornRectAt(s);
        if (released.x !== rect.x || released.y !== rect.y) deps.moveWindow(label, released.x, released.y);
        deps.emit(POPOUT_EVENTS.geometry, { label, rect: released });
        return;
      }
      s.created = true;
      if (!s.handedToSystem) follow(s);
    });
  }

  function backToReorder(s: Session): void {
    s.mode = "reorder";
    s.tornLabel = null;
    s.dropIndex = null;
    s.stopListening?.();
    s.stopListening = null;
    s.strips.clear();
    if (s.watchdog !== null) deps.clearTimeout(s.watchdog);
    s.watchdog = null;
  }

  function armWatchdog(s: Session, ms: number): void {
    s.watchdog = deps.setTimeout(() => {
      s.watchdog = null;
      if (session !== s || s.mode !== "torn" || s.handedToSystem || !s.tornLabel) return;
      const still = deps.now() - s.lastMoveAt;
      if (still < GRAB_WATCHDOG_MS) {
        armWatchdog(s, GRAB_WATCHDOG_MS - still);
        return;
      }
      s.handedToSystem = true;
      deps.grabWindow(s.tornLabel);
      deps.emit(POPOUT_EVENTS.overlap, { source: s.tornLabel, targetLabel: null });
    }, ms);
  }

  function scheduleFollow(s: Session): void {
    if (s.frame !== null) return;
    s.frame = deps.requestFrame(() => {
      s.frame = null;
      if (session === s) follow(s);
    });
  }

  function follow(s: Session): void {
    if (!s.created || s.handedToSystem || !s.tornLabel) return;
    const rect = tornRectAt(s);
    s.lastRect = rect;
    deps.moveWindow(s.tornLabel, rect.x, rect.y);
    let hit: string | null = null;
    for (const [label, strip] of s.strips) {
      if (label !== s.tornLabel && insideWithSlack(strip, s.screenX, s.screenY, STRIP_HIT_SLACK_PX)) {
        hit = label;
        break;
      }
    }
    if (hit !== s.hit) {
      s.hit = hit;
      deps.emit(POPOUT_EVENTS.overlap, { source: s.tornLabel, targetLabel: hit });
    }
  }

  function finish(): void {
    const s = session;
    if (!s) return;
    if (s.mode === "torn" && s.created && !s.handedToSystem && s.tornLabel) {
      deps.emit(POPOUT_EVENTS.overlap, { source: s.tornLabel, targetLabel: null });
      if (s.hit) deps.submitMove({ tabId: s.tabId, fromLabel: s.tornLabel, toLabel: s.hit, index: null });
      else if (s.lastRect) deps.emit(POPOUT_EVENTS.geometry, { label: s.tornLabel, rect: s.lastRect });
    }
    end();
  }

  function end(): void {
    const s = session;
    if (!s) return;
    session = null;
    if (s.watchdog !== null) deps.clearTimeout(s.watchdog);
    if (s.frame !== null) deps.cancelFrame(s.frame);
    s.stopListening?.();
    s.strips.clear();
    deps.setDragging(false);
    deps.setGhost(null);
    // The click that ends a drag comes right after the release; a release elsewhere has none.
    if (suppressClick) deps.setTimeout(() => (suppressClick = false), 0);
  }

  return {
    start,
    move,
    finish,
    /** Ends the session without landing anything (the window went away, the page unmounts). */
    cancel: end,
    active: () => session !== null,
    draggingTabId: () => session?.tabId ?? null,
    /** True once for the click that ends a drag. */
    consumeClick(): boolean {
      const swallow = suppressClick;
      suppressClick = false;
      return swallow;
    },
  };
}

export type PopoutDragController = ReturnType<typeof createPopoutDragController>;
