// The composer's "+" menu: attachments, prompt templates, the sketchpad, timers, ghost completion,
// the memory-bank binding (home only) and the mobile settings.
import Clock from "lucide-solid/icons/clock";
import Database from "lucide-solid/icons/database";
import FileText from "lucide-solid/icons/file-text";
import Paperclip from "lucide-solid/icons/paperclip";
import PenTool from "lucide-solid/icons/pen-tool";
import Plus from "lucide-solid/icons/plus";
import Smartphone from "lucide-solid/icons/smartphone";
import Sparkles from "lucide-solid/icons/sparkles";
import { createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../../foundation/i18n";
import { Popover } from "../../../foundation/ui";
import { autocompleteEnabled, completionsInFlight, setAutocompleteEnabled } from "../ghost";

export type PlusMenuKind = "attach" | "template" | "sketchpad" | "timer" | "autocomplete" | "memory" | "mobile";

export const HOME_PLUS_KINDS: readonly PlusMenuKind[] = ["attach", "template", "sketchpad", "timer", "autocomplete", "memory", "mobile"];
export const SESSION_PLUS_KINDS: readonly PlusMenuKind[] = HOME_PLUS_KINDS.filter((kind) => kind !== "memory");

export interface ComposerPlusMenuProps {
  kinds: readonly PlusMenuKind[];
  /** 28 px instead of 32 px. */
  tight?: boolean;
  /** The "memory" entry's detail: the bound bank's name, or null when none is bound. */
  memoryBank?: string | null;
  onChoose(kind: Exclude<PlusMenuKind, "autocomplete">): void;
}

const ICONS: Record<PlusMenuKind, (props: { size: number }) => JSX.Element> = {
  attach: Paperclip,
  template: FileText,
  sketchpad: PenTool,
  timer: Clock,
  autocomplete: Sparkles,
  memory: Database,
  mobile: Smartphone,
};

function label(kind: PlusMenuKind): string {
  switch (kind) {
    case "attach":
      return translate("home.attach");
    case "template":
      return translate("toolkit.templates");
    case "sketchpad":
      return translate("sketchpad.entryTip");
    case "timer":
      return translate("timer.entry.aria");
    case "autocomplete":
      return translate(autocompleteEnabled() ? "session.autocompleteDisable" : "session.autocompleteEnable");
    case "memory":
      return translate("workspace.binding.menuLabel");
    case "mobile":
      return translate("settings.nav.mobile");
  }
}

export function ComposerPlusMenu(props: ComposerPlusMenuProps): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const detail = (kind: PlusMenuKind) =>
    kind === "autocomplete"
      ? translate("session.autocompleteShortcut")
      : kind === "memory"
        ? props.memoryBank || translate("workspace.binding.menuUnbound")
        : "";
  return (
    <Popover
      open={open()}
      onOpenChange={setOpen}
      minPanelHeight={260}
      panelClass="w-[260px]"
      trigger={(_, toggle) => (
        <button
          type="button"
          class={`tovu-touch inline-flex shrink-0 items-center justify-center rounded-full text-muted hover:bg-panel-2 hover:text-fg ${props.tight ? "h-7 w-7" : "h-8 w-8"}`}
          title={translate("home.plusTip")}
          aria-label={translate("home.plusTip")}
          aria-haspopup="menu"
          data-testid="composer-plus"
          onClick={toggle}
        >
          <Plus size={18} />
        </button>
      )}
    >
      {(close) => (
        <div class="flex flex-col p-1 text-xs" role="menu" data-testid="composer-plus-menu">
          <For each={props.kinds}>
            {(kind) => {
              const Icon = ICONS[kind];
              const busy = () => kind === "autocomplete" && completionsInFlight() > 0;
              return (
                <button
                  type="button"
                  role="menuitem"
                  class="flex items-center gap-2 rounded-md px-2 py-2 text-left hover:bg-panel-2"
                  classList={{ "opacity-60": busy() }}
                  data-kind={kind}
                  onClick={() => {
                    close();
                    if (kind === "autocomplete") setAutocompleteEnabled(!autocompleteEnabled());
                    else props.onChoose(kind);
                  }}
                >
                  <Icon size={14} />
                  <span class="min-w-0 flex-1 truncate">{label(kind)}</span>
                  <Show when={detail(kind)}>
                    <span class="max-w-[110px] shrink-0 truncate text-muted">{detail(kind)}</span>
                  </Show>
                  <Show when={kind === "autocomplete" && autocompleteEnabled()}>
                    <span class="h-1.5 w-1.5 shrink-0 rounded-full bg-accent" data-testid="autocomplete-dot" />
                  </Show>
                </button>
              );
            }}
          </For>
        </div>
      )}
    </Popover>
  );
}
