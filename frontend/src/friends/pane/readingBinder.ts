// Binds the open thread's scrolling list to the controller's reading tracker: every scroll is
// measured into a position (the arithmetic lives in workspace/readingPosition.ts), and every size
// change or restore request puts the reader back in the next frame (at the bottom, or with the
// anchor message at its offset), so pages loading above or below never move what they read.
import { createEffect, on, onCleanup } from "solid-js";
import {
  anchorCorrection,
  distanceToEnd,
  distanceToStart,
  measureReadingPosition,
  PAGE_EDGE_PX,
  type AnchorRect,
  type VerticalRect,
} from "../workspace/readingPosition";
import type { FriendThread } from "../workspace/thread";

const vertical = (element: Element): VerticalRect => {
  const rect = element.getBoundingClientRect();
  return { top: rect.top, bottom: rect.bottom };
};

function anchorRects(content: HTMLElement): AnchorRect[] {
  return [...content.querySelectorAll<HTMLElement>("[data-anchor-key]")].map((element) => ({
    key: element.dataset.anchorKey ?? "",
    seq: Number(element.dataset.seq ?? 0),
    ...vertical(element),
  }));
}

function findAnchor(content: HTMLElement, key: string): HTMLElement | null {
  for (const element of content.querySelectorAll<HTMLElement>("[data-anchor-key]")) if (element.dataset.anchorKey === key) return element;
  return null;
}

/** Call inside the component that owns `scroller` (its content is `content`). */
export function bindReadingTracker(scroller: HTMLElement, content: HTMLElement, reading: FriendThread["reading"]): void {
  let frame = 0;

  const measure = () => {
    const geometry = { viewport: vertical(scroller), content: vertical(content), anchors: anchorRects(content), newerPending: reading.newerPending() };
    reading.report({
      position: measureReadingPosition(geometry),
      nearEnd: distanceToEnd(geometry) < PAGE_EDGE_PX,
      nearStart: distanceToStart(geometry) < PAGE_EDGE_PX,
    });
  };

  const restore = () => {
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => {
      frame = 0;
      const position = reading.position();
      if (position.atBottom) {
        scroller.scrollTop = scroller.scrollHeight;
      } else {
        const anchor = findAnchor(content, position.key);
        if (anchor) scroller.scrollTop += anchorCorrection(position, vertical(scroller), vertical(anchor));
      }
      // A list that fits without scrolling fires no scroll: measure it, so older pages still load.
      if (scroller.scrollHeight <= scroller.clientHeight + 1) measure();
    });
  };

  scroller.addEventListener("scroll", measure, { passive: true });
  const observer = typeof ResizeObserver === "function" ? new ResizeObserver(restore) : null;
  observer?.observe(scroller);
  observer?.observe(content);
  createEffect(on(reading.restoreRequests, restore));
  onCleanup(() => {
    cancelAnimationFrame(frame);
    observer?.disconnect();
    scroller.removeEventListener("scroll", measure);
  });
}
