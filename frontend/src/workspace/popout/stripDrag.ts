// The tab drag controller of one strip element in this window: the browser's pointer, clock,
// frames and geometry, and the shell's popout commands and events.
import type { TabBox } from "../appPane/tabDrag";
import { createPopoutDragController, type DragControllerDependencies, type DragPointer } from "./popoutDragController";
import { emitPopoutEvent, listenPopoutEvent, newPopoutLabel, POPOUT_EVENTS } from "./popoutEvents";
import { popoutShell } from "./popoutShell";

export const DRAGGING_BODY_CLASS = "zuvi-popout-dragging";

export interface StripDragOptions
  extends Pick<DragControllerDependencies, "label" | "tornWindowSize" | "moveWholeWindow" | "submitTearOff" | "submitMove" | "liveReorder" | "setGhost"> {
  strip(): HTMLElement | undefined;
  /** The attribute naming a tab's id on its element. */
  tabAttribute: string;
}

const pointerOf = (event: PointerEvent): DragPointer => ({
  clientX: event.clientX,
  clientY: event.clientY,
  screenX: event.screenX,
  screenY: event.screenY,
  buttons: event.buttons,
  button: event.button,
});

export function createStripDrag(options: StripDragOptions) {
  const stripBox = () => options.strip()?.getBoundingClientRect() ?? { top: 0, bottom: 0, left: 0 };
  const otherTabBoxes = (tabId: string): TabBox[] =>
    [...(options.strip()?.querySelectorAll<HTMLElement>(`[${options.tabAttribute}]`) ?? [])]
      .filter((element) => element.getAttribute(options.tabAttribute) !== tabId)
      .map((element) => {
        const rect = element.getBoundingClientRect();
        return { left: rect.left, right: rect.right };
      });

  const controller = createPopoutDragController({
    ...options,
    now: () => performance.now(),
    setTimeout: (run, ms) => window.setTimeout(run, ms),
    clearTimeout: (handle) => window.clearTimeout(handle as number),
    requestFrame: (run) => window.requestAnimationFrame(run),
    cancelFrame: (handle) => window.cancelAnimationFrame(handle as number),
    stripBox,
    otherTabBoxes,
    viewport: () => ({ width: window.innerWidth, height: window.innerHeight }),
    newLabel: () => newPopoutLabel(),
    openWindow: (label, rect) => popoutShell.open(label, rect),
    moveWindow: (label, x, y) => popoutShell.move(label, x, y),
    grabWindow: (label) => popoutShell.grab(label),
    emit: emitPopoutEvent,
    listenStripRects(handler) {
      let stop: (() => void) | null = null;
      let stopped = false;
      void listenPopoutEvent(POPOUT_EVENTS.stripRect, handler).then((unlisten) => {
        if (stopped) unlisten();
        else stop = unlisten;
      });
      return () => {
        stopped = true;
        stop?.();
      };
    },
    setDragging: (on) => document.body.classList.toggle(DRAGGING_BODY_CLASS, on),
  });

  // The controller ends its session on a move without buttons; the listeners go with it.
  const step = (pointer: DragPointer) => {
    controller.move(pointer);
    if (!controller.active()) detach();
  };
  const onMove = (event: PointerEvent) => step(pointerOf(event));
  const onUp = (event: PointerEvent) => step({ ...pointerOf(event), buttons: 0 });
  const detach = () => {
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("pointerup", onUp);
    window.removeEventListener("pointercancel", onUp);
  };

  /** Starts dragging the tab whose element got the press; false when a drag already runs. */
  function begin(tabId: string, event: PointerEvent, tabElement: HTMLElement): boolean {
    const tab = tabElement.getBoundingClientRect();
    const strip = stripBox();
    const started = controller.start(tabId, pointerOf(event), {
      grabX: event.clientX - tab.left,
      grabY: event.clientY - strip.top,
      stripTop: strip.top,
      tabWidth: tab.width,
    });
    if (!started) return false;
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return true;
  }

  return {
    controller,
    begin,
    dispose() {
      detach();
      controller.cancel();
    },
  };
}

/** The strip's rect on the screen: the window's outer position plus the strip's client rect. */
export function stripScreenRect(strip: HTMLElement, windowRect: { x: number; y: number }) {
  const box = strip.getBoundingClientRect();
  return { x: windowRect.x + box.left, y: windowRect.y + box.top, width: box.width, height: box.height };
}
