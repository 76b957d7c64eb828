// Where a native view may sit and whether it should show. A view is a separate native surface
// over the page, so the page cannot clip or cover it: the host must refuse rectangles that leave
// the app's frame and hide every view the user cannot actually see (covered frame, hidden tab,
// open dialog or menu), or the app would paint over the host's own interface.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** Reads {x, y, width, height} of finite numbers, else null. */
export function readRect(value: unknown): Rect | null {
  if (!value || typeof value !== "object") return null;
  const { x, y, width, height } = value as Record<string, unknown>;
  return isFiniteNumber(x) && isFiniteNumber(y) && isFiniteNumber(width) && isFiniteNumber(height) ? { x, y, width, height } : null;
}

/**
 * The window rectangle of `requested` (relative to the frame `frame`, in window coordinates)
 * inside a window of `windowWidth` × `windowHeight`, or null when it does not fit. One pixel of
 * slack on the far edges absorbs the rounding of fractional layouts.
 */
export function toWindowRect(frame: Rect, requested: Rect, windowWidth: number, windowHeight: number): Rect | null {
  const numbers = [frame.x, frame.y, frame.width, frame.height, requested.x, requested.y, requested.width, requested.height, windowWidth, windowHeight];
  if (!numbers.every(isFiniteNumber)) return null;
  const { x, y, width, height } = requested;
  if (x < 0 || y < 0 || width < 1 || height < 1) return null;
  if (x + width > frame.width + 1 || y + height > frame.height + 1) return null;
  const placed = { x: frame.x + x, y: frame.y + y, width, height };
  if (placed.x < 0 || placed.y < 0 || placed.x + width > windowWidth + 1 || placed.y + height > windowHeight + 1) return null;
  return placed;
}

const COVERING_ROLES = '[role="dialog"], [role="alertdialog"], [role="menu"]';

function isShown(element: Element, view: Window): boolean {
  const style = view.getComputedStyle(element);
  if (style.display === "none" || style.visibility === "hidden") return false;
  const box = element.getBoundingClientRect();
  return box.width > 0 && box.height > 0;
}

/** Whether the page shows a dialog or menu anywhere: a view would float above it. */
export function pageShowsOverlay(doc: Document): boolean {
  const view = doc.defaultView;
  if (!view) return false;
  return Array.from(doc.querySelectorAll(COVERING_ROLES)).some((element) => isShown(element, view));
}

/** Whether the frame itself is shown, on screen and unobstructed at five points of `rect`. */
export function frameShowsAt(frame: HTMLIFrameElement, rect: Rect): boolean {
  const doc = frame.ownerDocument;
  const view = doc.defaultView;
  if (!view || !frame.isConnected || doc.visibilityState === "hidden") return false;
  if (frame.closest('[aria-hidden="true"]')) return false;
  if (view.getComputedStyle(frame).opacity === "0") return false;
  const { x, y, width: w, height: h } = rect;
  const points: Array<[number, number]> = [
    [x + 1, y + 1],
    [x + w - 1, y + 1],
    [x + w / 2, y + h / 2],
    [x + 1, y + h - 1],
    [x + w - 1, y + h - 1],
  ];
  return points.every(([px, py]) => doc.elementFromPoint(px, py) === frame);
}
