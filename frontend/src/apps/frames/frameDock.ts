// Where a pooled app frame sits: all frames live in one fixed layer over the window, placed over
// the element that shows the app (docked) or parked off screen, where the page keeps running.
export const KEEPALIVE_ROOT_ID = "zuvi-plugin-iframe-keepalive-root";
/** The size a parked frame keeps when it should keep its layout and no docked size is known. */
export const PARK_DEFAULT_SIZE = { width: 1280, height: 800 } as const;
const MIN_REMEMBERED_SIZE = 100;

/** The layer all app frames live in, appended to the body on first use. */
export function keepAliveRoot(doc: Document = document): HTMLDivElement {
  const existing = doc.getElementById(KEEPALIVE_ROOT_ID);
  if (existing instanceof HTMLDivElement) return existing;
  const root = doc.createElement("div");
  root.id = KEEPALIVE_ROOT_ID;
  Object.assign(root.style, {
    position: "fixed",
    inset: "0",
    width: "auto",
    height: "auto",
    overflow: "visible",
    opacity: "1",
    pointerEvents: "none",
  });
  root.style.setProperty("z-index", "var(--zuvi-plugin-iframe-root-z-index, 30)");
  doc.body.append(root);
  return root;
}

/** Shows the frame at a fixed box over the window and remembers the box's size as its docked size. */
export function showFrameAt(frame: HTMLIFrameElement, box: { left: number; top: number; width: number; height: number }, extra: Partial<CSSStyleDeclaration> = {}): void {
  Object.assign(frame.style, {
    position: "fixed",
    left: `${Math.max(0, box.left)}px`,
    top: `${Math.max(0, box.top)}px`,
    width: `${Math.max(0, box.width)}px`,
    height: `${Math.max(0, box.height)}px`,
    opacity: "1",
    pointerEvents: "auto",
    zIndex: "1",
    visibility: "visible",
    ...extra,
  });
  frame.dataset.dockW = String(Math.max(0, box.width));
  frame.dataset.dockH = String(Math.max(0, box.height));
  frame.removeAttribute("aria-hidden");
}

/** The product of the CSS zoom of the element and its ancestors (the workspace's font size). */
function zoomAbove(element: Element): number {
  let zoom = 1;
  for (let node: Element | null = element; node; node = node.parentElement) {
    const own = Number.parseFloat(getComputedStyle(node).zoom);
    if (Number.isFinite(own) && own > 0) zoom *= own;
  }
  return zoom;
}

/**
 * The element's rectangle in window pixels, where the keep-alive layer (outside any zoom) places
 * frames. Under a CSS zoom some engines answer rectangles in window pixels, others in the zoomed
 * element's own pixels; the element's layout width tells which one this engine did.
 */
export function windowRect(element: Element): { left: number; top: number; width: number; height: number } {
  const rect = element.getBoundingClientRect();
  const zoom = zoomAbove(element);
  const layoutWidth = element instanceof HTMLElement ? element.offsetWidth : 0;
  const unzoomed = zoom !== 1 && layoutWidth > 0 && Math.abs(rect.width - layoutWidth) < Math.abs(rect.width - layoutWidth * zoom);
  const scale = unzoomed ? zoom : 1;
  return { left: rect.left * scale, top: rect.top * scale, width: rect.width * scale, height: rect.height * scale };
}

/** Places the frame over the host's current rectangle. */
export function placeOverHost(frame: HTMLIFrameElement, host: Element): void {
  showFrameAt(frame, windowRect(host));
}

/**
 * Docks the frame over the host and keeps it there while the host resizes, the window resizes or
 * anything scrolls. Answers the clean-up that stops following the host.
 */
export function followHost(frame: HTMLIFrameElement, host: Element, place = placeOverHost): () => void {
  const win = host.ownerDocument.defaultView ?? window;
  let active = true;
  const apply = () => {
    if (active) place(frame, host);
  };
  apply();
  // The host's layout may settle only after the current task: place again once it has.
  queueMicrotask(apply);
  const timer = win.setTimeout(apply, 0);
  const observer = typeof win.ResizeObserver === "function" ? new win.ResizeObserver(apply) : null;
  observer?.observe(host);
  win.addEventListener("resize", apply);
  win.addEventListener("scroll", apply, true);
  return () => {
    active = false;
    win.clearTimeout(timer);
    observer?.disconnect();
    win.removeEventListener("resize", apply);
    win.removeEventListener("scroll", apply, true);
  };
}

function rememberedSize(dock: string | undefined, styled: string): number | null {
  const value = Number.parseFloat(dock ?? styled);
  return Number.isFinite(value) && value > MIN_REMEMBERED_SIZE ? value : null;
}

/**
 * Moves the frame off screen. With `preserveSize` it keeps the size it was docked at, so the app's
 * layout does not collapse while it is out of sight; otherwise it shrinks to one pixel.
 */
export function parkFrame(frame: HTMLIFrameElement, preserveSize = false): void {
  let width = 1;
  let height = 1;
  if (preserveSize) {
    width = rememberedSize(frame.dataset.dockW, frame.style.width) ?? PARK_DEFAULT_SIZE.width;
    height = rememberedSize(frame.dataset.dockH, frame.style.height) ?? PARK_DEFAULT_SIZE.height;
  }
  Object.assign(frame.style, {
    position: "fixed",
    left: "-10000px",
    top: "0px",
    width: `${width}px`,
    height: `${height}px`,
    opacity: "0",
    pointerEvents: "none",
    zIndex: "-1",
  });
  frame.setAttribute("aria-hidden", "true");
}
