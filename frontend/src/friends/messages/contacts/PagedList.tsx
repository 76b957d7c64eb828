// The frame every paged list of the messages page shares: the rows, the loading, failure and
// empty lines, and the "more" button while the service has further pages.
import { For, Show, type JSX } from "solid-js";
import { Button } from "../../../foundation/ui/Button";
import { messagesPageText, type MessagesPageTextKey } from "../messagesPageTexts";
import type { createCursorList } from "./cursorList";

export function PagedList<T>(props: { list: ReturnType<typeof createCursorList<T>>; empty: MessagesPageTextKey; children(item: T): JSX.Element; attrs?: Record<string, string> }): JSX.Element {
  const note = (key: MessagesPageTextKey) => <p class="py-2 text-xs text-muted">{messagesPageText(key)}</p>;
  return (
    <div class="flex flex-col" {...props.attrs}>
      <Show when={props.list.items()} fallback={note(props.list.failed() ? "unavailable" : "loading")}>
        {(items) => (
          <>
            <Show when={props.list.failed()}>{note("stale")}</Show>
            <Show when={items().length > 0} fallback={note(props.empty)}>
              <ul class="flex flex-col divide-y divide-panel-3">
                <For each={items()}>{(item) => <li class="py-2">{props.children(item)}</li>}</For>
              </ul>
            </Show>
            <Show when={props.list.hasMore()}>
              <Button size="sm" variant="ghost" class="mt-1 self-start" disabled={props.list.loading()} onClick={() => void props.list.more()}>
                {messagesPageText("more")}
              </Button>
            </Show>
          </>
        )}
      </Show>
    </div>
  );
}
