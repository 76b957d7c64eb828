// Seams of the session page to pieces that land beside it: the transcript's message list, the
// identity mark of agents and background jobs, and the home state's account facts that guard
// the "viewed" marks. The message list stands in with a plain list of the timeline until the
// real one lands, so the page is usable meanwhile.
import { For, Show, type JSX } from "solid-js";
import { createSeam, SeamPlaceholder } from "./seam";

/** What the transcript reads of a store (the store's own type lives with the store). */
interface TimelineSource {
  timeline(): readonly { type: "message" | "marker"; id: string }[];
  useMessage(id: string): { role: string; parts: readonly { kind: string; text?: string; toolCallId?: string }[] } | undefined;
  getTool(id: string): { tool?: string; title?: string; status?: string } | undefined;
  loadingInitial(): boolean;
}

export interface MessageListProps {
  /** The session's (or a read-only view's) runtime store. */
  store: unknown;
  /** Receives the list's jump function (scrolls a message's row to the top). */
  registerJump?: (jump: (messageId: string) => void) => void;
  /** Shows the busy row although the store is idle (a running subagent's view). */
  tailBusy?: boolean;
}

const LIST_COMING = "the virtualised message list";

function InterimMessageList(props: MessageListProps): JSX.Element {
  if (!props.store) return <SeamPlaceholder seam="MessageList" coming={`Coming here: ${LIST_COMING}; a plain list stands in.`} />;
  const store = props.store as TimelineSource;
  let list: HTMLDivElement | undefined;
  props.registerJump?.((messageId) => {
    list?.querySelector(`[data-message-id="${CSS.escape(messageId)}"]`)?.scrollIntoView({ block: "start" });
  });
  return (
    <div ref={list} class="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-4 py-3 text-sm" data-testid="interim-message-list">
      <For each={store.timeline().filter((entry) => entry.type === "message")}>
        {(entry) => {
          const message = () => store.useMessage(entry.id);
          return (
            <Show when={message()}>
              {(m) => (
                <div data-message-id={entry.id} data-role={m().role} class={m().role === "user" ? "self-end rounded-lg bg-panel-2 px-3 py-2" : "px-1"}>
                  <For each={m().parts}>
                    {(part) =>
                      part.kind === "tool" ? (
                        <div class="text-xs text-muted" data-tool-row={part.toolCallId}>
                          {store.getTool(part.toolCallId ?? "")?.title || store.getTool(part.toolCallId ?? "")?.tool || part.toolCallId}
                        </div>
                      ) : part.kind === "text" ? (
                        <div class="whitespace-pre-wrap">{part.text}</div>
                      ) : null
                    }
                  </For>
                </div>
              )}
            </Show>
          );
        }}
      </For>
      <Show when={props.tailBusy}>
        <div class="text-xs text-muted" data-testid="interim-busy-row">…</div>
      </Show>
    </div>
  );
}

export const messageListSeam = createSeam<(props: MessageListProps) => JSX.Element>("MessageList", "component", LIST_COMING, InterimMessageList);

export interface HomeAccountFacts {
  /** The home state's owner, or null while unknown. */
  owner(): string | null;
  accountScope(): string | null;
  accountGeneration(): number;
  identityRevision(): number;
  /** Resolves the signed-in account; answers whether an owner is known afterwards. */
  ensureAccount(): Promise<boolean>;
}

// Until the home state lands no account is known, so no "viewed" mark is written.
export const homeAccountFactsSeam = createSeam<HomeAccountFacts>("homeAccountFacts", "functions", "the home state's account facts", {
  owner: () => null,
  accountScope: () => null,
  accountGeneration: () => 0,
  identityRevision: () => 0,
  ensureAccount: async () => false,
});
