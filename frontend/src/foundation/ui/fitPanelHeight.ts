// Fits a list inside a popover panel to the room its scroll container leaves.
import { scrollContainerOf, visibleBounds, type PanelPlacement } from "./placement";

export const PANEL_MAX_HEIGHT = 360;
const GAP = 8;

export function computePanelHeight(available: number, natural: number, padding: number): number {
  return Math.max(0, Math.floor(Math.min(PANEL_MAX_HEIGHT, natural, available - (padding + GAP))));
}

/**
 * Sets the element's maximum height (and, above the trigger, its height) on the next animation
 * frame and on every window resize. Returns the function that stops it.
 */
export function fitPanelHeight(element: HTMLElement, placement: PanelPlacement, naturalHeight?: number): () => void {
  let natural: number | undefined = placement === "bottom" ? PANEL_MAX_HEIGHT : naturalHeight;
  const fit = () => {
    // Measured once: after the first fit the element's own height no longer shows its content.
    if (natural === undefined) natural = element.scrollHeight;
    const container = scrollContainerOf(element.parentElement);
    const bounds = visibleBounds(container);
    const rect = element.getBoundingClientRect();
    const available = placement === "top" ? rect.bottom - bounds.top : bounds.bottom - rect.top;
    const parentStyle = element.parentElement ? getComputedStyle(element.parentElement) : null;
    const padding = parseFloat((placement === "top" ? parentStyle?.paddingTop : parentStyle?.paddingBottom) ?? "0") || 0;
    const height = computePanelHeight(available, natural, padding);
    element.style.maxHeight = `${height}px`;
    if (placement === "top") element.style.height = `${height}px`;
  };
  const frame = requestAnimationFrame(fit);
  window.addEventListener("resize", fit);
  return () => {
    cancelAnimationFrame(frame);
    window.removeEventListener("resize", fit);
  };
}
