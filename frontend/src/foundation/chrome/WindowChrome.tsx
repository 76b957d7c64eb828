import Copy from "lucide-solid/icons/copy";
import Minus from "lucide-solid/icons/minus";
import PanelLeftClose from "lucide-solid/icons/panel-left-close";
import PanelLeftOpen from "lucide-solid/icons/panel-left-open";
import Square from "lucide-solid/icons/square";
import X from "lucide-solid/icons/x";
import { Show, type JSX } from "solid-js";
import { translate } from "../i18n/translate";
import { currentWindow, type ChromeWindow } from "./currentWindow";
import { detectPlatform, type WindowPlatform } from "./platform";
import { sidebarControl } from "./sidebarControl";
import { createWindowState, type WindowState } from "./windowState";
import "./windowChrome.css";

function isLegacyShell(): boolean {
  try {
    return new URLSearchParams(window.location.search).get("shell") === "legacy";
  } catch {
    return false;
  }
}

// Presses on the toggle and the controls must not reach the drag region underneath.
const stop = (event: Event) => event.stopPropagation();

/** The frameless window's own title bar; renders nothing outside the shell. */
export function WindowChrome(): JSX.Element {
  const win = currentWindow();
  if (!win) return null;
  return <ChromeBar win={win} platform={detectPlatform()} />;
}

function ChromeBar(props: { win: ChromeWindow; platform: WindowPlatform }): JSX.Element {
  const { win, platform } = props;
  const mac = platform === "macos";
  const state = createWindowState(win, platform);

  const act = (action: () => Promise<unknown>) => async (event?: Event) => {
    event?.preventDefault();
    event?.stopPropagation();
    try {
      await action();
    } catch (error) {
      console.warn("[ZuviDesktop] window action failed", error);
    }
    state.scheduleRereads();
  };
  const toggleMaximize = act(() => (mac && state.fullscreen() ? win.setFullscreen(false) : win.toggleMaximize()));

  return (
    <header
      class={`zuvi-window-chrome ${mac ? "zuvi-window-chrome--mac" : "zuvi-window-chrome--custom"}`}
      onDblClick={(event) => {
        // Inside the drag region the shell itself turns a double press into maximise.
        if (mac || (event.target instanceof Element && event.target.closest("[data-zuvi-drag-region], button"))) return;
        void toggleMaximize(event);
      }}
    >
      <div class="zuvi-window-chrome-drag" data-zuvi-drag-region="" />
      <Show when={!isLegacyShell()}>
        <SidebarToggle state={state} />
      </Show>
      <Show when={!mac}>
        <div
          class="zuvi-window-chrome-controls"
          role="group"
          aria-label={translate("window.controls")}
          onPointerDown={stop}
          onMouseDown={stop}
        >
          <button type="button" class="zuvi-window-control zuvi-window-control--minimize" title={translate("window.minimize")} aria-label={translate("window.minimize")} onClick={act(() => win.minimize())}>
            <Minus size={14} aria-hidden="true" />
          </button>
          <button
            type="button"
            class="zuvi-window-control zuvi-window-control--expand"
            title={translate(state.maximized() ? "window.restore" : "window.maximize")}
            aria-label={translate(state.maximized() ? "window.restore" : "window.maximize")}
            onClick={toggleMaximize}
          >
            <Show when={state.maximized()} fallback={<Square size={12} aria-hidden="true" />}>
              <Copy size={12} aria-hidden="true" />
            </Show>
          </button>
          <button type="button" class="zuvi-window-control zuvi-window-control--close" title={translate("window.close")} aria-label={translate("window.close")} onClick={act(() => win.close())}>
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      </Show>
    </header>
  );
}

function SidebarToggle(props: { state: WindowState }): JSX.Element {
  let button: HTMLButtonElement | undefined;
  const inPreview = () => props.state.previewFullscreen() || document.body.classList.contains("zuvi-preview-fullscreen");
  const open = () => sidebarControl().isOpen();
  const label = () => translate(open() ? "nav.closeMenu" : "nav.openMenu");

  const onClick = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    button?.focus({ preventScroll: true });
    if (!inPreview()) return sidebarControl().toggle();
    // Leaving a full-screen preview may re-render the layout: make sure the sidebar ends up open.
    window.dispatchEvent(new CustomEvent("zuvi:exit-preview-fullscreen"));
    const ensureOpen = () => {
      if (!sidebarControl().isOpen()) sidebarControl().toggle();
    };
    ensureOpen();
    requestAnimationFrame(() => {
      ensureOpen();
      requestAnimationFrame(ensureOpen);
    });
  };

  return (
    <button
      ref={button}
      type="button"
      class="zuvi-window-chrome-agent-toggle"
      aria-controls="zuvi-agent-sidebar"
      aria-expanded={open() ? "true" : "false"}
      title={label()}
      aria-label={label()}
      onPointerDown={stop}
      onMouseDown={stop}
      onClick={onClick}
    >
      <Show when={open() && !inPreview()} fallback={<PanelLeftOpen size={16} aria-hidden="true" />}>
        <PanelLeftClose size={16} aria-hidden="true" />
      </Show>
    </button>
  );
}
