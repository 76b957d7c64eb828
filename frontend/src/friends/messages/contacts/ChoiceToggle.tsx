// A small group of buttons of which one is chosen (received/sent requests, search by handle/phone).
import { For, type JSX } from "solid-js";
import { Button } from "../../../foundation/ui/Button";
import { messagesPageText, type MessagesPageTextKey } from "../messagesPageTexts";

export function ChoiceToggle<T extends MessagesPageTextKey>(props: { choices: readonly T[]; chosen: T; choose(choice: T): void }): JSX.Element {
  return (
    <div class="flex shrink-0 gap-1" role="group">
      <For each={props.choices}>
        {(choice) => (
          <Button size="sm" variant={props.chosen === choice ? "secondary" : "ghost"} aria-pressed={props.chosen === choice} onClick={() => props.choose(choice)}>
            {messagesPageText(choice)}
          </Button>
        )}
      </For>
    </div>
  );
}
