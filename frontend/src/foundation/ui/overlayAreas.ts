// Rectangles of open overlays (dialogs) that other parts of the window must treat as covered;
// the sidebar reads them to ignore gestures that start over a dialog.
import { createSignal } from "solid-js";

type AreaReader = () => DOMRect | null;

const [areas, setAreas] = createSignal<ReadonlySet<AreaReader>>(new Set());

/** Registers an overlay area; returns the function that removes it. */
export function registerOverlayArea(read: AreaReader): () => void {
  setAreas((current) => new Set(current).add(read));
  return () =>
    setAreas((current) => {
      const next = new Set(current);
      next.delete(read);
      return next;
    });
}

/** The current rectangles of every registered overlay. */
export function overlayAreas(): DOMRect[] {
  const rects: DOMRect[] = [];
  for (const read of areas()) {
    const rect = read();
    if (rect) rects.push(rect);
  }
  return rects;
}

export function isPointInOverlay(x: number, y: number): boolean {
  return overlayAreas().some((rect) => x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom);
}
