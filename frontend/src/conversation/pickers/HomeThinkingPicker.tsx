// The home composer's thinking-level picker: the levels the selected model offers.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { homeSelection as defaultSelection, type HomeSelection, type ThinkingLevel } from "../homeModel";
import { ThinkingLevelMenu } from "./ThinkingLevelMenu";

export function HomeThinkingPicker(props: { selection?: HomeSelection } = {}): JSX.Element {
  const selection = () => props.selection ?? defaultSelection;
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
      <ThinkingLevelMenu
        levels={options()}
        current={selection().thinking()}
        onChoose={(level) => selection().selectHomeThinking(level as ThinkingLevel)}
        tip={translate("home.thinking")}
        testId="thinking-picker-trigger"
      />
    </Show>
  );
}
