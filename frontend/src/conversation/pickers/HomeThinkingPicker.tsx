// The home composer's thinking-level picker: the levels the selected model offers.
import ChevronDown from "lucide-solid/icons/chevron-down";
import { createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Popover } from "../../foundation/ui";
import { homeSelection as defaultSelection, type HomeSelection } from "../homeModel";

export function HomeThinkingPicker(props: { selection?: HomeSelection } = {}): JSX.Element {
  const selection = () => props.selection ?? defaultSelection;
  const [open, setOpen] = createSignal(false);
  const options = () => selection().homeThinkingOptions();
  const offersLevels = () => options().length > 1;
  return (
    <Show
      when={offersLevels()}
      fallback={
        <button type="button" disabled class="inline-flex h-7 items-center rounded-md px-2 text-xs text-muted opacity-60" data-testid="thinking-picker-trigger">
          {translate("model.noReasoning")}
        </button>
      }
    >
      <Popover
        open={open()}
        onOpenChange={setOpen}
        panelClass="w-[180px]"
        trigger={(_, toggle) => (
          <button
            type="button"
            class="inline-flex h-7 items-center gap-1 rounded-md px-2 text-xs text-muted hover:bg-panel-2 hover:text-fg"
            title={translate("home.thinking")}
            data-testid="thinking-picker-trigger"
            onClick={toggle}
          >
            {translate(`thinking.${selection().thinking()}`)}
            <ChevronDown size={12} />
          </button>
        )}
      >
        {(close) => (
          <div class="flex flex-col p-1 text-xs">
            <For each={options()}>
              {(level) => (
                <button
                  type="button"
                  class={`rounded-md px-2 py-1.5 text-left hover:bg-panel-2 ${selection().thinking() === level ? "text-accent" : ""}`}
                  onClick={() => {
                    selection().selectHomeThinking(level);
                    close();
                  }}
                >
                  {translate(`thinking.${level}`)}
                </button>
              )}
            </For>
          </div>
        )}
      </Popover>
    </Show>
  );
}
