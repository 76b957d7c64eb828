// A thinking-level trigger and its popover of levels, shared by the home picker and the
// session's thinking chip; each says which levels, which is current and what choosing does.
import ChevronDown from "lucide-solid/icons/chevron-down";
import { createSignal, For, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Popover } from "../../foundation/ui";

export interface ThinkingLevelMenuProps {
  levels: readonly string[];
  current: string;
  onChoose: (level: string) => void;
  tip: string;
  testId: string;
  panelClass?: string;
}

export function ThinkingLevelMenu(props: ThinkingLevelMenuProps): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const label = (level: string) => translate(`thinking.${level}` as "thinking.off");
  return (
    <Popover
      open={open()}
      onOpenChange={setOpen}
      panelClass={props.panelClass ?? "w-[180px]"}
      trigger={(_, toggle) => (
        <button
          type="button"
          class="inline-flex h-7 items-center gap-1 rounded-md px-2 text-xs text-muted hover:bg-panel-2 hover:text-fg"
          title={props.tip}
          data-testid={props.testId}
          onClick={toggle}
        >
          {label(props.current)}
          <ChevronDown size={12} />
        </button>
      )}
    >
      {(close) => (
        <div class="flex flex-col p-1 text-xs">
          <For each={props.levels}>
            {(level) => (
              <button
                type="button"
                class={`rounded-md px-2 py-1.5 text-left hover:bg-panel-2 ${props.current === level ? "text-accent" : ""}`}
                onClick={() => {
                  close();
                  props.onChoose(level);
                }}
              >
                {label(level)}
              </button>
            )}
          </For>
        </div>
      )}
    </Popover>
  );
}
