// The message navigator (the branch slash command): every settled message, a click jumps the
// transcript there, and user messages can be branched from.
import { createSignal, For, onMount, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { ModalDialog } from "../../foundation/ui";
import type { SessionRuntimeStore } from "../session";
import { branchSession } from "../session/manager";
import { navigatorEntries } from "./navigatorEntries";

export interface MessageNavigatorProps {
  store: SessionRuntimeStore;
  onClose: () => void;
  onJump: (messageId: string) => void;
}

const ROLE_MARK = { user: "U", assistant: "AI", system: "S" } as const;

export function MessageNavigator(props: MessageNavigatorProps): JSX.Element {
  const entries = () => navigatorEntries(props.store.timeline(), props.store.getMessage);
  const [branching, setBranching] = createSignal<string | null>(null);
  let list: HTMLDivElement | undefined;
  onMount(() => list && (list.scrollTop = list.scrollHeight));

  const branch = async (messageId: string) => {
    if (branching()) return;
    setBranching(messageId);
    const done = await branchSession(props.store, messageId).finally(() => setBranching(null));
    if (done) props.onClose();
  };

  return (
    <ModalDialog
      label={translate("slash.action.branch.title")}
      onClose={props.onClose}
      overlayClass="items-start! pt-[12vh]"
      widthClass="w-[min(560px,92vw)] max-h-[60vh]"
    >
      <div data-testid="message-navigator" class="flex min-h-0 flex-col gap-2">
        <h2 class="text-sm font-medium">{translate("slash.action.branch.title")}</h2>
        <p class="text-xs text-muted">{translate("slash.action.branch.desc")}</p>
        <div ref={list} class="-mx-2 flex min-h-0 flex-col overflow-y-auto" style={{ "max-height": "calc(60vh - 96px)" }}>
          <Show when={entries().length > 0} fallback={<p class="px-2 py-4 text-center text-xs text-muted">{translate("slash.nav.empty")}</p>}>
            <For each={entries()}>
              {(entry) => (
                <div class="group flex items-center gap-2 rounded-md px-2 py-1.5 hover:bg-panel-2" data-nav-entry={entry.id}>
                  <button
                    type="button"
                    class="flex min-w-0 flex-1 items-center gap-2 text-left text-xs"
                    onClick={() => {
                      props.onJump(entry.id);
                      props.onClose();
                    }}
                  >
                    <span class={`w-6 shrink-0 text-center text-[10px] font-semibold ${entry.role === "user" ? "text-accent" : "text-muted"}`}>{ROLE_MARK[entry.role]}</span>
                    <span class="min-w-0 flex-1 truncate">{entry.text}</span>
                    <span class="shrink-0 tabular-nums text-muted">{entry.time}</span>
                  </button>
                  <Show when={entry.role === "user"}>
                    <button
                      type="button"
                      class="shrink-0 rounded px-2 py-0.5 text-xs text-accent hover:bg-elevated disabled:opacity-50"
                      disabled={branching() !== null}
                      onClick={() => void branch(entry.id)}
                    >
                      {translate(branching() === entry.id ? "slash.nav.branching" : "slash.nav.branch")}
                    </button>
                  </Show>
                </div>
              )}
            </For>
          </Show>
        </div>
      </div>
    </ModalDialog>
  );
}
