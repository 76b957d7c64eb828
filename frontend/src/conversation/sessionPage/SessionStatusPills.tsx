// The overlay pills at the top of a session page: compacting, syncing, reconnecting.
import { createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { agentEventHubState, onAgentEventHubState } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import type { SessionRuntimeStore } from "../session";

export function SessionStatusPills(props: { store: SessionRuntimeStore }): JSX.Element {
  const [connection, setConnection] = createSignal(agentEventHubState());
  onCleanup(onAgentEventHubState(setConnection));
  const pills = () => {
    if (props.store.loadingInitial()) return [];
    const shown: string[] = [];
    if (props.store.compacting()) shown.push(translate("session.compacting"));
    if (props.store.syncing()) shown.push(translate("session.syncing"));
    if (connection() === "reconnecting") shown.push(translate("session.reconnecting"));
    return shown;
  };
  return (
    <Show when={pills().length > 0}>
      <div class="pointer-events-none absolute inset-x-0 top-2 z-20 flex justify-center gap-2" data-testid="session-status-pills">
        <For each={pills()}>
          {(text) => (
            <span class="inline-flex items-center gap-1.5 rounded-full bg-elevated px-3 py-1 text-xs text-muted shadow ring-1 ring-white/5" role="status">
              <span class="h-3 w-3 animate-spin rounded-full border-2 border-muted/40 border-t-accent" aria-hidden="true" />
              {text}
            </span>
          )}
        </For>
      </div>
    </Show>
  );
}
