// Arguments of a call as key and value rows.
import { For, Show, type JSX } from "solid-js";
import type { ArgRow } from "./toolValues";

export function ArgList(props: { rows: readonly ArgRow[] }): JSX.Element {
  return (
    <Show when={props.rows.length > 0}>
      <dl class="tovu-arg-list grid grid-cols-[auto_1fr] gap-x-3 gap-y-0.5 text-xs">
        <For each={props.rows}>
          {(row) => (
            <>
              <dt class="font-mono text-muted">{row.key}</dt>
              <dd class="min-w-0 whitespace-pre-wrap break-all font-mono">{row.value}</dd>
            </>
          )}
        </For>
      </dl>
    </Show>
  );
}
