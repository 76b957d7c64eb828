// Moving a frameless popout window by its strip's background: the window's logical position at
// the press plus the pointer's movement on the screen; the window's final rect goes to the main
// window on release.
import { currentWindowRect, setWindowPosition } from "./popoutShell";
import type { PopoutRect } from "./popoutRegistry";

export function startWindowMoveDrag(event: PointerEvent, onDone: (rect: PopoutRect) => void): void {
  const startX = event.screenX;
  const startY = event.screenY;
  let origin: { x: number; y: number } | null = null;
  let pending: { dx: number; dy: number } | null = null;
  void currentWindowRect().then((rect) => {
    origin = { x: rect.x, y: rect.y };
    if (pending) setWindowPosition(origin.x + pending.dx, origin.y + pending.dy);
  });

  const onMove = (move: PointerEvent) => {
    if (move.buttons === 0) {
      finish();
      return;
    }
    pending = { dx: move.screenX - startX, dy: move.screenY - startY };
    if (origin) setWindowPosition(origin.x + pending.dx, origin.y + pending.dy);
  };
  const finish = () => {
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", finish);
    window.removeEventListener("pointercancel", finish);
    if (pending) void currentWindowRect().then(onDone);
  };
  window.addEventListener("pointermove", onMove);
  window.addEventListener("pointerup", finish);
  window.addEventListener("pointercancel", finish);
}
