// The agent pane on the left, the app pane on the right, and the divider between them. Widths and
// toggles follow splitMath.ts; this component keeps the state, listens and draws.
import { createEffect, createSignal, onCleanup, onMount, type JSX } from "solid-js";
import { readStoredString, writeStoredString } from "../../foundation/bridge";
import { translate } from "../../foundation/i18n";
import { detectPlatform } from "../../foundation/chrome/platform";
import { shortcutChords } from "../sidebar/shortcuts";
import { edgeDragHandler } from "./edgeDrag";
import { LayoutButtons } from "./LayoutButtons";
import { startPaneShortcut } from "./paneShortcut";
import { registerSplitControls } from "./splitControls";
import {
  clampChatWidth,
  DEFAULT_RATIO,
  dragCollapse,
  dragReleaseOutcome,
  formatRatio,
  isSingleMode,
  KEY_STEP,
  KEY_STEP_LARGE,
  parseStoredOpen,
  parseStoredRatio,
  parseStoredWidth,
  ratioFromWidth,
  revealAppPane,
  settleRatio,
  sizeTier,
  STORAGE_KEYS,
  toggleAppPane,
  toggleFill,
  widthBounds,
  widthFromRatio,
  type DragCollapse,
  type PaneFlags,
  type SizeTier,
} from "./splitMath";

export interface SplitLayoutProps {
  agentPane: JSX.Element;
  appPane: JSX.Element;
}

interface DividerDrag {
  pointerId: number;
  startWidth: number;
  offset: number;
  collapse: DragCollapse;
  previewWidth: number | null;
  stop(): void;
}

/** How many window pixels one CSS pixel of `element` takes (the font-size zoom above it). */
function zoomOf(element: HTMLElement): number {
  const width = element.offsetWidth;
  return width > 0 ? element.getBoundingClientRect().width / width : 1;
}

export function SplitLayout(props: SplitLayoutProps): JSX.Element {
  const [rightPaneOpen, setRightPaneOpen] = createSignal(parseStoredOpen(readStoredString(STORAGE_KEYS.rightPaneOpen)));
  const [previewFullscreen, setPreviewFullscreen] = createSignal(false);
  const [standalone, setStandalone] = createSignal(false);
  const [compact, setCompact] = createSignal(false);
  const [chatPaneWidth, setChatPaneWidth] = createSignal(0);
  const [resizing, setResizing] = createSignal(false);
  const [appDragCollapsed, setAppDragCollapsed] = createSignal(false);
  const [agentDragCollapsed, setAgentDragCollapsed] = createSignal(false);
  const [tier, setTier] = createSignal<SizeTier>("wide");
  // Not reactive: only the toggles read it.
  let automaticFullscreen = false;
  // A reveal during the standalone view asks for automatic fullscreen once the view ends.
  let revealedWhileStandalone = false;
  let layoutWidth = 0;
  let ratio: number | null = null;
  let ratioSettled = false;
  let drag: DividerDrag | null = null;
  let root!: HTMLDivElement;
  let appPane!: HTMLDivElement;

  const flags = (): PaneFlags => ({ rightPaneOpen: rightPaneOpen(), previewFullscreen: previewFullscreen(), automaticFullscreen });
  const setFlags = (next: PaneFlags) => {
    automaticFullscreen = next.automaticFullscreen;
    setRightPaneOpen(next.rightPaneOpen);
    setPreviewFullscreen(next.previewFullscreen);
  };
  const context = () => ({ compact: compact(), standalone: standalone() });

  /** Every width goes through here: clamped, written to the CSS variable, optionally kept. */
  function applyChatWidth(width: number, options: { update?: boolean; persist?: boolean } = {}): number {
    const applied = layoutWidth > 0 ? clampChatWidth(width, layoutWidth) : Math.round(width);
    const css = `${applied}px`;
    root.style.setProperty("--zuvi-chat-pane-width", css);
    document.documentElement.style.setProperty("--zuvi-chat-pane-width", css);
    if (options.update !== false) setChatPaneWidth(applied);
    if (options.persist) {
      writeStoredString(STORAGE_KEYS.chatPaneWidth, String(applied));
      if (layoutWidth > 0) {
        ratio = ratioFromWidth(applied, layoutWidth);
        writeStoredString(STORAGE_KEYS.splitRatio, formatRatio(ratio));
      }
    }
    return applied;
  }

  function onLayoutWidth(width: number): void {
    if (width <= 0) return;
    endDividerDrag();
    layoutWidth = width;
    if (!ratioSettled) {
      const settled = settleRatio(
        parseStoredRatio(readStoredString(STORAGE_KEYS.splitRatio)),
        parseStoredWidth(readStoredString(STORAGE_KEYS.chatPaneWidth)),
        width,
      );
      if (settled !== null) {
        ratioSettled = true;
        ratio = settled;
        writeStoredString(STORAGE_KEYS.splitRatio, formatRatio(settled));
      }
    }
    const single = isSingleMode(width);
    if (compact() && !single && automaticFullscreen) {
      automaticFullscreen = false;
      setPreviewFullscreen(false);
    }
    setCompact(single);
    applyChatWidth(widthFromRatio(ratio ?? DEFAULT_RATIO, width));
  }

  const doToggleAppPane = () => setFlags(toggleAppPane(flags(), context()));
  const doToggleFill = () => setFlags(toggleFill(flags()));
  const applyReveal = () => setFlags(revealAppPane(flags(), context()));

  // Divider drag.
  function endDividerDrag(): void {
    if (!drag) return;
    const current = drag;
    drag = null;
    applyChatWidth(current.startWidth);
    current.stop();
  }

  const onDividerPointerDown = (event: PointerEvent) => {
    if (event.button !== 0 || !rightPaneOpen() || previewFullscreen() || standalone() || resizing()) return;
    const divider = event.currentTarget as HTMLElement;
    try {
      divider.setPointerCapture(event.pointerId);
    } catch {
      // still draggable without capture
    }
    event.preventDefault();
    // Pointer positions are window pixels; widths are the layout's own CSS pixels, which differ
    // by the workspace's font-size zoom.
    const fromLeft = (pointer: PointerEvent) => (pointer.clientX - root.getBoundingClientRect().left) / zoomOf(root);
    const startWidth = chatPaneWidth();
    const positionOf = (pointer: PointerEvent) => fromLeft(pointer) - state.offset;
    const state: DividerDrag = {
      pointerId: event.pointerId,
      startWidth,
      offset: fromLeft(event) - startWidth,
      collapse: { appCollapsed: false, agentCollapsed: false },
      previewWidth: null,
      stop() {
        setAppDragCollapsed(false);
        setAgentDragCollapsed(false);
        setResizing(false);
        document.body.classList.remove("zuvi-ext-pane-resizing");
        divider.removeEventListener("pointermove", onMove);
        divider.removeEventListener("pointerup", onUp);
        divider.removeEventListener("pointercancel", onCancel);
        divider.removeEventListener("lostpointercapture", onCancel);
        window.removeEventListener("blur", onCancel);
        try {
          if (divider.hasPointerCapture(state.pointerId)) divider.releasePointerCapture(state.pointerId);
        } catch {
          // capture already gone
        }
      },
    };
    const onMove = (move: PointerEvent) => {
      if (drag !== state || move.pointerId !== state.pointerId) return;
      const x = positionOf(move);
      state.collapse = dragCollapse(x, widthBounds(layoutWidth), state.collapse);
      setAppDragCollapsed(state.collapse.appCollapsed);
      setAgentDragCollapsed(state.collapse.agentCollapsed);
      state.previewWidth = applyChatWidth(x);
    };
    const onUp = (up: PointerEvent) => {
      if (drag !== state || up.pointerId !== state.pointerId) return;
      drag = null;
      const x = positionOf(up);
      state.previewWidth = applyChatWidth(x);
      const outcome = dragReleaseOutcome(dragCollapse(x, widthBounds(layoutWidth), state.collapse), up.clientX);
      if (outcome === "fill-app") {
        applyChatWidth(state.startWidth);
        automaticFullscreen = false;
        setPreviewFullscreen(true);
      } else if (outcome === "close-app") {
        applyChatWidth(state.startWidth);
        setFlags({ rightPaneOpen: false, previewFullscreen: false, automaticFullscreen: false });
      } else {
        applyChatWidth(state.previewWidth ?? chatPaneWidth(), { persist: true });
      }
      state.stop();
    };
    const onCancel = () => {
      if (drag === state) endDividerDrag();
    };
    drag = state;
    document.body.classList.add("zuvi-ext-pane-resizing");
    setResizing(true);
    divider.addEventListener("pointermove", onMove);
    divider.addEventListener("pointerup", onUp);
    divider.addEventListener("pointercancel", onCancel);
    divider.addEventListener("lostpointercapture", onCancel);
    window.addEventListener("blur", onCancel);
  };

  const onDividerKeyDown = (event: KeyboardEvent) => {
    if (previewFullscreen() || standalone() || !rightPaneOpen()) return;
    const bounds = widthBounds(layoutWidth);
    const step = event.shiftKey ? KEY_STEP_LARGE : KEY_STEP;
    const target =
      event.key === "ArrowLeft"
        ? chatPaneWidth() - step
        : event.key === "ArrowRight"
          ? chatPaneWidth() + step
          : event.key === "Home"
            ? bounds.min
            : event.key === "End"
              ? bounds.max
              : null;
    if (target === null) return;
    event.preventDefault();
    applyChatWidth(target, { persist: true });
  };

  // Edge drags: from the right edge to open the closed pane, from the left edge to leave fullscreen.
  const onOpenEdge = edgeDragHandler({
    direction: "left",
    onTrigger: () => {
      if (!rightPaneOpen() && !standalone()) doToggleAppPane();
    },
    onEnd: (released) => {
      if (!released) setFlags({ rightPaneOpen: false, previewFullscreen: false, automaticFullscreen: false });
    },
  });
  let fullscreenBeforeEdge: PaneFlags | null = null;
  const onRestoreEdge = edgeDragHandler({
    direction: "right",
    onTrigger: () => {
      if (!previewFullscreen()) return;
      fullscreenBeforeEdge = flags();
      setFlags({ ...flags(), previewFullscreen: false, automaticFullscreen: false });
    },
    onEnd: (released) => {
      if (!released && fullscreenBeforeEdge) setFlags(fullscreenBeforeEdge);
      fullscreenBeforeEdge = null;
    },
  });

  // Body classes and the stored open flag follow the state.
  createEffect(() => {
    const body = document.body.classList;
    body.toggle("zuvi-preview-fullscreen", previewFullscreen() && !standalone());
    body.toggle("zuvi-standalone-main-view", standalone());
    body.toggle("zuvi-right-pane-open", rightPaneOpen() && !previewFullscreen() && !standalone());
  });
  createEffect(() => writeStoredString(STORAGE_KEYS.rightPaneOpen, String(rightPaneOpen())));

  onMount(() => {
    // The layout's own width in CSS pixels: the widths it writes are laid out under the same zoom.
    const observer = new ResizeObserver(() => onLayoutWidth(root.offsetWidth));
    observer.observe(root);
    const classWatch = new MutationObserver(() => onLayoutWidth(root.offsetWidth));
    classWatch.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    const tierObserver = new ResizeObserver(() => setTier(sizeTier(appPane.offsetWidth)));
    tierObserver.observe(appPane);

    const onExitFullscreen = () => {
      automaticFullscreen = false;
      setPreviewFullscreen(false);
    };
    const onStandalone = (event: Event) => {
      const on = (event as CustomEvent<{ standalone?: unknown }>).detail?.standalone === true;
      if (on) endDividerDrag();
      setStandalone(on);
      if (!on && revealedWhileStandalone) {
        revealedWhileStandalone = false;
        applyReveal();
      }
    };
    const onEnsureWidth = (event: Event) => {
      const minWidth = Number((event as CustomEvent<{ minWidth?: unknown }>).detail?.minWidth);
      if (standalone() || previewFullscreen() || compact() || !rightPaneOpen()) return;
      if (!Number.isFinite(minWidth) || minWidth <= chatPaneWidth()) return;
      applyChatWidth(Math.max(chatPaneWidth(), clampChatWidth(minWidth, layoutWidth)), { persist: true });
    };
    window.addEventListener("zuvi:exit-preview-fullscreen", onExitFullscreen);
    window.addEventListener("zuvi:standaloneMainView", onStandalone);
    window.addEventListener("zuvi:ensure-agent-pane-width", onEnsureWidth);

    const stopShortcut = startPaneShortcut(document, {
      toggleAppPane: doToggleAppPane,
      toggleFill: doToggleFill,
      enabled: () => !standalone() && !resizing(),
      chords: () => shortcutChords(detectPlatform()),
    });
    const unregister = registerSplitControls({
      revealAppPane(detail) {
        window.dispatchEvent(new CustomEvent("zuvi:reveal-app-pane", { detail: detail ?? {} }));
        if (standalone()) revealedWhileStandalone = true;
        else applyReveal();
      },
      isAppPaneOpen: rightPaneOpen,
      toggleAppPane: doToggleAppPane,
      toggleFill: doToggleFill,
    });

    onCleanup(() => {
      unregister();
      stopShortcut();
      window.removeEventListener("zuvi:exit-preview-fullscreen", onExitFullscreen);
      window.removeEventListener("zuvi:standaloneMainView", onStandalone);
      window.removeEventListener("zuvi:ensure-agent-pane-width", onEnsureWidth);
      endDividerDrag();
      observer.disconnect();
      classWatch.disconnect();
      tierObserver.disconnect();
      document.body.classList.remove("zuvi-preview-fullscreen", "zuvi-standalone-main-view", "zuvi-right-pane-open", "zuvi-ext-pane-resizing");
    });
  });

  const rootClass = () =>
    [
      "zuvi-ext-main",
      previewFullscreen() && !standalone() && "zuvi-ext-main--preview-fullscreen",
      (!rightPaneOpen() || standalone()) && "zuvi-ext-main--right-pane-closed",
      standalone() && "zuvi-ext-main--agent-exclusive",
      compact() && "zuvi-ext-main--compact",
      resizing() && "zuvi-ext-main--resizing",
      appDragCollapsed() && "zuvi-ext-main--app-drag-collapsed",
      agentDragCollapsed() && "zuvi-ext-main--agent-drag-collapsed",
    ]
      .filter(Boolean)
      .join(" ");

  return (
    <div ref={root} class={rootClass()} data-layout-mode={compact() ? "single" : "split"}>
      <div class="zuvi-agent-split-left" tabIndex={-1}>
        {props.agentPane}
      </div>
      <div
        class="zuvi-ext-divider"
        role="separator"
        tabIndex={0}
        aria-orientation="vertical"
        aria-label={translate("layout.divider")}
        aria-valuenow={chatPaneWidth()}
        onPointerDown={onDividerPointerDown}
        onKeyDown={onDividerKeyDown}
      />
      <div ref={appPane} class="zuvi-agent-split-right" tabIndex={-1} data-size-tier={tier()}>
        {props.appPane}
      </div>
      <div
        class="zuvi-edge-strip zuvi-edge-strip--right"
        data-active={!rightPaneOpen() && !standalone() ? "" : undefined}
        onPointerDown={onOpenEdge}
      />
      <div
        class="zuvi-edge-strip zuvi-edge-strip--left"
        data-active={previewFullscreen() && rightPaneOpen() && !standalone() ? "" : undefined}
        onPointerDown={onRestoreEdge}
      />
      <LayoutButtons
        open={rightPaneOpen()}
        fullscreen={previewFullscreen()}
        standalone={standalone()}
        onToggleAppPane={doToggleAppPane}
        onToggleFill={doToggleFill}
      />
    </div>
  );
}
