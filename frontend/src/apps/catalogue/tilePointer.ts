// Pointer handling of the favourite tiles: a long press (500 ms without moving more than 8 px)
// enters sort mode, starts dragging the tile and opens its menu; dragging onto another tile
// moves the favourite before it; the click that ends a long press or a drag opens nothing.
export const LONG_PRESS_MS = 500;
export const MOVE_SLOP_PX = 8;

export interface TilePointerHost {
  sortMode(): boolean;
  enterSortMode(): void;
  setDragging(id: string | null): void;
  openMenu(id: string, x: number, y: number): void;
  closeMenu(): void;
  moveBefore(id: string, beforeId: string): void;
  open(id: string): void;
}

export interface TilePointerTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const browserTimers: TilePointerTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function createTilePointer(host: TilePointerHost, timers: TilePointerTimers = browserTimers) {
  let start: { x: number; y: number } | null = null;
  let timer: unknown = null;
  let dragging: string | null = null;
  let dragged = false;
  let swallowClick = false;

  const stopTimer = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
  };
  const drag = (id: string | null) => {
    dragging = id;
    host.setDragging(id);
  };

  return {
    down(id: string, x: number, y: number): void {
      stopTimer();
      start = { x, y };
      dragged = false;
      if (host.sortMode()) return drag(id);
      timer = timers.set(() => {
        timer = null;
        swallowClick = true;
        host.enterSortMode();
        drag(id);
        host.openMenu(id, x, y);
      }, LONG_PRESS_MS);
    },
    move(x: number, y: number): void {
      if (!start || Math.hypot(x - start.x, y - start.y) <= MOVE_SLOP_PX) return;
      stopTimer();
      if (dragging !== null && !dragged) {
        dragged = true;
        host.closeMenu();
      }
    },
    /** `targetId`: the tile under the pointer, if any. */
    up(targetId: string | null): void {
      stopTimer();
      if (dragging !== null && dragged) {
        swallowClick = true;
        if (targetId !== null && targetId !== dragging) host.moveBefore(dragging, targetId);
      }
      start = null;
      dragged = false;
      if (dragging !== null) drag(null);
      // The click that follows this release comes in the same task; a release whose click lands
      // elsewhere (off the tiles) must not swallow a later one.
      if (swallowClick) timers.set(() => (swallowClick = false), 0);
    },
    click(id: string): void {
      if (swallowClick) {
        swallowClick = false;
        return;
      }
      if (!host.sortMode()) host.open(id);
    },
    /** Forgets the press (the panel closed). */
    reset(): void {
      stopTimer();
      start = null;
      dragged = false;
      swallowClick = false;
      if (dragging !== null) drag(null);
    },
  };
}
