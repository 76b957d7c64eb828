// The detail of one run beside the timers page: fixed at the page's right edge when the window
// has room for it there, else inside the page at its right edge. Placement is measured at once,
// on every resize and every 500 ms (the page can move without a resize); Escape or a press
// outside closes it.
import X from "lucide-solid/icons/x";
import { createSignal, onCleanup, onMount, Show, type JSX } from "solid-js";
import { Portal } from "solid-js/web";
import { translate } from "../../../foundation/i18n";
import { dotClass, runLine, runStatusColour } from "../scheduleText";
import type { TimerRun } from "../timerTypes";

const PANEL_PX = 420;

export interface PanelPlacement {
  left: number;
  top: number;
  width: number;
  height: number;
  outside: boolean;
}

/** Where the panel goes for a page at `page` in a window `windowWidth` wide. */
export function placeRunPanel(page: { left: number; right: number; top: number; height: number; width: number }, windowWidth: number): PanelPlacement {
  if (page.right + PANEL_PX <= windowWidth) {
    return { left: page.right, top: page.top, width: Math.min(PANEL_PX, windowWidth * 0.4), height: page.height, outside: true };
  }
  const width = Math.min(PANEL_PX, page.width * 0.88);
  return { left: page.right - width, top: page.top, width, height: page.height, outside: false };
}

export interface RunDetailPanelProps {
  run: TimerRun;
  timerName: string;
  now: number;
  onClose(): void;
  onOpenSession(sessionId: string): void;
}

export function RunDetailPanel(props: RunDetailPanelProps): JSX.Element {
  let panel: HTMLElement | undefined;
  const [placement, setPlacement] = createSignal<PanelPlacement | null>(null);

  const measure = () => {
    const page = document.querySelector(".tovu-workbench-page");
    if (!page) return;
    setPlacement(placeRunPanel(page.getBoundingClientRect(), window.innerWidth));
  };

  onMount(() => {
    measure();
    const every = setInterval(measure, 500);
    // Captured on the window so the page's own Escape (back to the agent) does not see it.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || document.querySelector("[aria-modal='true']")) return;
      event.preventDefault();
      event.stopPropagation();
      props.onClose();
    };
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (panel && target && !panel.contains(target)) props.onClose();
    };
    window.addEventListener("resize", measure);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("pointerdown", onPress, true);
    onCleanup(() => {
      clearInterval(every);
      window.removeEventListener("resize", measure);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pointerdown", onPress, true);
    });
  });

  const title = () => props.run.summary || props.timerName;

  // In the body, so that no transformed ancestor of the page moves the fixed panel.
  return (
    <Portal mount={document.body}>
    <aside
      ref={panel}
      role="complementary"
      aria-label={title()}
      class="tovu-timer-run-panel fixed z-[800] flex flex-col gap-3 border-l border-border bg-elevated p-4 text-fg shadow-2xl"
      data-placement={placement()?.outside ? "outside" : "inside"}
      style={
        placement()
          ? { left: `${placement()!.left}px`, top: `${placement()!.top}px`, width: `${placement()!.width}px`, height: `${placement()!.height}px` }
          : { visibility: "hidden" }
      }
    >
      <header class="flex items-center gap-2">
        <span class={`h-2 w-2 shrink-0 rounded-full ${dotClass(runStatusColour(props.run.status))}`} />
        <h2 class="min-w-0 flex-1 truncate text-sm font-medium">{title()}</h2>
        <button type="button" class="rounded p-1 text-muted hover:bg-panel-2 hover:text-fg" aria-label={translate("common.close")} onClick={() => props.onClose()}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <p class="text-xs text-muted">{runLine(props.run, props.now)}</p>
      <div class="min-h-0 flex-1 overflow-auto whitespace-pre-wrap break-words text-xs leading-relaxed" data-testid="timer-run-body">
        {props.run.body || props.run.summary || props.run.error || "—"}
      </div>
      <Show when={props.run.sessionId}>
        <button type="button" class="self-start text-xs text-accent hover:underline" onClick={() => props.onOpenSession(props.run.sessionId!)}>
          {translate("timer.run.openSession")}
        </button>
      </Show>
    </aside>
    </Portal>
  );
}
