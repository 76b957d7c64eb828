// Keeps popout windows on a screen: a stored or torn-off rect whose middle lies on no monitor
// (a screen unplugged since, a pointer past the last screen's edge) is centred on the main
// window's monitor instead.
import { invokeWindowOperation } from "../../foundation/bridge";
import type { PopoutRect } from "./popoutRegistry";

interface ShellMonitor {
  position?: { x?: unknown; y?: unknown };
  size?: { width?: unknown; height?: unknown };
  scaleFactor?: unknown;
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/** A monitor of the shell (physical pixels) as a logical rect; null when malformed. */
export function monitorRect(value: unknown): PopoutRect | null {
  if (typeof value !== "object" || value === null) return null;
  const monitor = value as ShellMonitor;
  const x = num(monitor.position?.x);
  const y = num(monitor.position?.y);
  const width = num(monitor.size?.width);
  const height = num(monitor.size?.height);
  if (x === null || y === null || width === null || height === null || width <= 0 || height <= 0) return null;
  const scale = num(monitor.scaleFactor) ?? 1;
  const factor = scale > 0 ? scale : 1;
  return { x: x / factor, y: y / factor, width: width / factor, height: height / factor };
}

const contains = (area: PopoutRect, x: number, y: number) => x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;

/** The rect as it is when its middle is on a monitor (or nothing is known of monitors); else
 * centred on `home` (the main window's monitor, else the first one), no larger than it. */
export function placeOnMonitors(rect: PopoutRect, monitors: readonly PopoutRect[], home: PopoutRect | null): PopoutRect {
  if (monitors.length === 0) return rect;
  if (monitors.some((monitor) => contains(monitor, rect.x + rect.width / 2, rect.y + rect.height / 2))) return rect;
  const target = home ?? monitors[0]!;
  const width = Math.min(rect.width, target.width);
  const height = Math.min(rect.height, target.height);
  return { x: Math.round(target.x + (target.width - width) / 2), y: Math.round(target.y + (target.height - height) / 2), width, height };
}

async function ask(operation: string): Promise<unknown> {
  try {
    return await (invokeWindowOperation(operation) ?? Promise.resolve(null));
  } catch {
    return null;
  }
}

/** The monitors as the shell lists them and the current window's one (logical pixels). */
export async function readMonitors(): Promise<{ monitors: PopoutRect[]; current: PopoutRect | null }> {
  const [all, current] = await Promise.all([ask("available_monitors"), ask("current_monitor")]);
  const monitors = Array.isArray(all) ? all.map(monitorRect).filter((rect): rect is PopoutRect => rect !== null) : [];
  return { monitors, current: monitorRect(current) };
}

/** `rect`, moved onto a screen when it lies on none. */
export async function onScreen(rect: PopoutRect): Promise<PopoutRect> {
  const { monitors, current } = await readMonitors();
  return placeOnMonitors(rect, monitors, current);
}
