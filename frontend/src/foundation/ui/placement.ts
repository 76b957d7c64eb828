// Geometry shared by popovers and the lists inside them.

export type PanelPlacement = "top" | "bottom";

export interface VerticalBounds {
  top: number;
  bottom: number;
}

const CLIPPING = new Set(["auto", "scroll", "hidden", "clip"]);

/** The nearest ancestor whose vertical overflow clips or scrolls, or null for the window. */
export function scrollContainerOf(element: Element | null | undefined): Element | null {
  let node = element?.parentElement ?? null;
  while (node) {
    if (CLIPPING.has(getComputedStyle(node).overflowY)) return node;
    node = node.parentElement;
  }
  return null;
}

/** The visible top and bottom of a container (the window when null), limited to the window. */
export function visibleBounds(container: Element | null): VerticalBounds {
  const height = window.innerHeight;
  if (!container) return { top: 0, bottom: height };
  const rect = container.getBoundingClientRect();
  return { top: Math.max(0, rect.top), bottom: Math.min(height, rect.bottom) };
}

/** Below when there is room for the panel there, else above when there is room there, else the roomier side. */
export function choosePlacement(bounds: VerticalBounds, trigger: VerticalBounds, minPanelHeight: number): PanelPlacement {
  const below = bounds.bottom - trigger.bottom;
  const above = trigger.top - bounds.top;
  if (below >= minPanelHeight) return "bottom";
  if (above >= minPanelHeight) return "top";
  return above > below ? "top" : "bottom";
}

export const WINDOW_MARGIN = 8;

/** How far to move a panel (measured unshifted) so it stays at least 8 px inside the window. */
export function horizontalShift(left: number, right: number, windowWidth: number): number {
  if (left < WINDOW_MARGIN) return WINDOW_MARGIN - left;
  if (right > windowWidth - WINDOW_MARGIN) return windowWidth - WINDOW_MARGIN - right;
  return 0;
}
