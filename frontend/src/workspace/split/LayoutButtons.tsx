// The two layout buttons in the window's top right: fill (while the app pane is open) and the
// app pane's toggle with its shortcut in the title.
import Columns2 from "lucide-solid/icons/columns-2";
import Maximize2 from "lucide-solid/icons/maximize-2";
import Minimize2 from "lucide-solid/icons/minimize-2";
import PanelRight from "lucide-solid/icons/panel-right";
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { detectPlatform } from "../../foundation/chrome/platform";
import { shortcutLabel } from "../sidebar/shortcuts";

export interface LayoutButtonsProps {
  open: boolean;
  fullscreen: boolean;
  standalone: boolean;
  onToggleAppPane(): void;
  onToggleFill(): void;
}

// The Space key must not scroll the page behind a focused button.
const holdSpace = (event: KeyboardEvent) => {
  if (event.code === "Space" || event.key === " ") event.preventDefault();
};

export function LayoutButtons(props: LayoutButtonsProps): JSX.Element {
  const paneTitle = () => {
    const label = shortcutLabel("layout.toggleRightPane", detectPlatform());
    const base = translate(props.open ? "layout.closeRightPane" : "layout.openRightPane");
    return label ? `${base} · ${label}` : base;
  };
  const fillTitle = () => translate(props.fullscreen ? "layout.restoreSplit" : "layout.fillApp");
  return (
    <div class="zuvi-layout-window-actions" role="group" aria-label={translate("layout.controls")}>
      <Show when={props.open}>
        <button
          type="button"
          class="zuvi-layout-button"
          title={fillTitle()}
          aria-label={fillTitle()}
          aria-pressed={props.fullscreen}
          aria-keyshortcuts="`"
          onKeyDown={holdSpace}
          onKeyUp={holdSpace}
          onClick={() => props.onToggleFill()}
        >
          {props.fullscreen ? <Minimize2 size={15} aria-hidden="true" /> : <Maximize2 size={15} aria-hidden="true" />}
        </button>
      </Show>
      <Show when={!props.standalone}>
        <button
          type="button"
          class="zuvi-layout-button"
          title={paneTitle()}
          aria-label={paneTitle()}
          aria-pressed={props.open}
          aria-keyshortcuts="`"
          onKeyDown={holdSpace}
          onKeyUp={holdSpace}
          onClick={() => props.onToggleAppPane()}
        >
          {props.open ? <Columns2 size={15} aria-hidden="true" /> : <PanelRight size={15} aria-hidden="true" />}
        </button>
      </Show>
    </div>
  );
}
