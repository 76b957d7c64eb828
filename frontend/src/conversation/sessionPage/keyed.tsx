// Renders a view made anew whenever its key changes (a page per session id).
import { Show, type JSX } from "solid-js";

export function keyed<K>(key: () => K | undefined | null | false | "", make: (key: K) => JSX.Element): JSX.Element {
  return (
    <Show when={key()} keyed>
      {(value) => make(value as K)}
    </Show>
  );
}
