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

/** Call inside the component that owns `scroller` (its content is `content`). */
export function bindReadingTracker(scroller: HTMLElement, content: HTMLElement, reading: FriendThread["reading"]): void {
  let frame = 0;
  // The scroll offset a restore just set. Its scroll event arrives a frame later, when the layout
  // may have moved again (a width change re-wrapping the bubbles above): measuring then would
  // replace the reader's anchor with whatever happens to be at the top.
  let restoredTop: number | null = null;
  // Rectangles come in window pixels, scroll offsets in the list's CSS pixels: the workspace's
  // font-size zoom lies between the two, so every rectangle is divided by it first.
  let scale = 1;

  const measureScale = () => {
    const height = scroller.offsetHeight;
    const drawn = scroller.getBoundingClientRect().height;
    scale = height > 0 && drawn > 0 ? drawn / height : 1;
  };
  const vertical = (element: Element): VerticalRect => {
    const rect = element.getBoundingClientRect();
    return { top: rect.top / scale, bottom: rect.bottom / scale };
  };
  const anchors = (): AnchorRect[] =>
    [...content.querySelectorAll<HTMLElement>("[data-anchor-key]")].map((element) => ({
      key: element.dataset.anchorKey ?? "",
      seq: Number(element.dataset.seq ?? 0),
      ...vertical(element),
    }));
  const findAnchor = (key: string): HTMLElement | null => {
    for (const element of content.querySelectorAll<HTMLElement>("[data-anchor-key]")) if (element.dataset.anchorKey === key) return element;
    return null;
  };

  const measure = () => {
    const restored = restoredTop !== null && Math.abs(scroller.scrollTop - restoredTop) < 1;
    restoredTop = null;
    measureScale();
    const geometry = { viewport: vertical(scroller), content: vertical(content), anchors: anchors(), newerPending: reading.newerPending() };
    reading.report({
      position: restored ? reading.position() : measureReadingPosition(geometry),
      nearEnd: distanceToEnd(geometry) < PAGE_EDGE_PX,
      nearStart: distanceToStart(geometry) < PAGE_EDGE_PX,
    });
  };

  const restore = () => {
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => {
      frame = 0;
      measureScale();
      const position = reading.position();
      if (position.atBottom) {
        scroller.scrollTop = scroller.scrollHeight;
      } else {
        const anchor = findAnchor(position.key);
        if (anchor) scroller.scrollTop += anchorCorrection(position, vertical(scroller), vertical(anchor));
      }
      restoredTop = scroller.scrollTop;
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
