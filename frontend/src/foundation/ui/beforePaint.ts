// Layout reads (offsets, sizes, scroll positions) made right after a change force the engine to
// lay the page out there and then, and again after the next change: a burst of engine events or
// a click that sends a prompt paid for several layouts before anything was painted, and held
// back what came next (the prompt's request, the next events). Reads scheduled here run once the
// page is about to paint, after every change of the task, with one layout for all of them.

let insideFrame = 0;

/** Runs `run` in the next animation frame, marked as frame work for `beforePaint`. */
export function inFrame(run: (time: number) => void): number {
  return requestAnimationFrame((time) => {
    insideFrame += 1;
    try {
      run(time);
    } finally {
      insideFrame -= 1;
    }
  });
}

/**
 * Runs `run` before the page next paints: at the end of the current frame work when called from
 * it (a later frame would paint the change once unsettled), else in the next animation frame.
 * Hidden documents get no frames, so there it runs after the current task's microtasks.
 */
export function beforePaint(run: () => void): void {
  const frameless = typeof requestAnimationFrame !== "function" || (typeof document !== "undefined" && document.visibilityState === "hidden");
  if (insideFrame > 0 || frameless) queueMicrotask(run);
  else requestAnimationFrame(() => run());
}

/** `beforePaint` for one job however often it is asked within a frame. */
export function coalescedBeforePaint(run: () => void): () => void {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    beforePaint(() => {
      queued = false;
      run();
    });
  };
}
