// One intersection observer for every lazy market image: an element counts as near once it comes
// within 300 px of the viewport. The margin applies to scrolling lists inside the page too (their
// clip would otherwise hide an element until it scrolls into view). Without the observer facility
// everything is near at once.

export const NEAR_VIEWPORT_MARGIN_PX = 300;

const waiting = new Map<Element, Set<() => void>>();
let observer: IntersectionObserver | null = null;

function sharedObserver(): IntersectionObserver {
  observer ??= new IntersectionObserver(
    (records) => {
      for (const record of records) {
        if (!record.isIntersecting) continue;
        const callbacks = waiting.get(record.target);
        waiting.delete(record.target);
        observer!.unobserve(record.target);
        callbacks?.forEach((callback) => callback());
      }
    },
    // `scrollMargin` is newer than the DOM types; engines without it ignore it.
    { rootMargin: `${NEAR_VIEWPORT_MARGIN_PX}px`, scrollMargin: `${NEAR_VIEWPORT_MARGIN_PX}px` } as IntersectionObserverInit,
  );
  return observer;
}

/** Calls `near` once `element` comes near the viewport; answers a function that stops waiting. */
export function whenNearViewport(element: Element, near: () => void): () => void {
  if (typeof IntersectionObserver === "undefined") {
    near();
    return () => {};
  }
  let callbacks = waiting.get(element);
  if (!callbacks) {
    callbacks = new Set();
    waiting.set(element, callbacks);
    sharedObserver().observe(element);
  }
  const callback = () => near();
  callbacks.add(callback);
  return () => {
    const current = waiting.get(element);
    if (!current?.delete(callback) || current.size > 0) return;
    waiting.delete(element);
    observer?.unobserve(element);
  };
}
