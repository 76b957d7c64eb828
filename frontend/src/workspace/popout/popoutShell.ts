// What the popout windows need of the shell: its five popout commands and the current window's
// place on the screen. Outside the shell every call is a no-op (creation answers false).
import { DESKTOP_COMMANDS, invokeDesktop, invokeWindowOperation, shellWindow } from "../../foundation/bridge";
import { popoutRoute } from "./popoutEvents";
import type { PopoutRect } from "./popoutRegistry";

const settle = (call: () => Promise<unknown> | null): Promise<unknown> => {
  try {
    return Promise.resolve(call()).catch(() => undefined);
  } catch {
    return Promise.resolve(undefined);
  }
};

export interface PopoutShell {
  /** Creates the window (or brings an open one forward); false on any failure. */
  open(label: string, rect: PopoutRect): Promise<boolean>;
  move(label: string, x: number, y: number): void;
  grab(label: string): void;
  dock(label: string): void;
  /** Labels of the open popouts; empty on failure. */
  list(): Promise<string[]>;
}

export const popoutShell: PopoutShell = {
  async open(label, rect) {
    try {
      const call = invokeDesktop(DESKTOP_COMMANDS.desktopPopoutTab, {
        label,
        route: popoutRoute(label),
        x: Math.round(rect.x),
        y: Math.round(rect.y),
        width: Math.round(rect.width),
        height: Math.round(rect.height),
      });
      if (!call) return false;
      await call;
      return true;
    } catch {
      return false;
    }
  },
  move: (label, x, y) => void settle(() => invokeDesktop(DESKTOP_COMMANDS.desktopMovePopout, { label, x: Math.round(x), y: Math.round(y) })),
  grab: (label) => void settle(() => invokeDesktop(DESKTOP_COMMANDS.desktopGrabPopout, { label })),
  dock: (label) => void settle(() => invokeDesktop(DESKTOP_COMMANDS.desktopDockPopout, { label })),
  async list() {
    const labels = await settle(() => invokeDesktop<unknown>(DESKTOP_COMMANDS.desktopListPopouts));
    return Array.isArray(labels) ? labels.filter((label): label is string => typeof label === "string") : [];
  },
};

/** Whether the shell can place windows where the pointer is (false on a display server that
 * ignores window positions): only then are tabs torn off by dragging. */
export const shellPlacesWindows = (): boolean => shellWindow()?.placesWindows !== false;

async function windowCall<T>(operation: string, args?: Record<string, unknown>): Promise<T | undefined> {
  return (await settle(() => invokeWindowOperation(operation, args))) as T | undefined;
}

/** The current window's outer rect in logical pixels, from the shell; the browser's own
 * figures when the shell cannot tell. */
export async function currentWindowRect(): Promise<PopoutRect> {
  const [position, size, scale] = await Promise.all([
    windowCall<{ x: number; y: number }>("outer_position"),
    windowCall<{ width: number; height: number }>("outer_size"),
    windowCall<number>("scale_factor"),
  ]);
  const factor = typeof scale === "number" && scale > 0 ? scale : 1;
  const fromShell = position && size && [position.x, position.y, size.width, size.height].every(Number.isFinite);
  if (fromShell) return { x: position.x / factor, y: position.y / factor, width: size.width / factor, height: size.height / factor };
  return { x: window.screenX, y: window.screenY, width: window.outerWidth || window.innerWidth, height: window.outerHeight || window.innerHeight };
}

export const setWindowPosition = (x: number, y: number): void =>
  void settle(() => invokeWindowOperation("set_position", { x: Math.round(x), y: Math.round(y) }));

/** Un-minimises the current window and gives it focus. */
export async function bringWindowForward(): Promise<void> {
  await windowCall("unminimize");
  await windowCall("set_focus");
}
