// Tool, error and marker cards in the test bed: a session store leased through the page's session
// manager (history, the window's engine events and the retry controller), drawn as a plain
// column of its timeline: texts, a tool row per tool part and a card per marker.
import { createMemo, For, Match, Show, Switch, type JSX } from "solid-js";
import type { SessionRuntimeStore } from "../../../src/conversation/session";
import { acquireSessionStore } from "../../../src/conversation/session/manager";
import { MarkdownView } from "../../../src/conversation/markdown/MarkdownView";
import { MarkerCard } from "../../../src/conversation/markers";
import { ToolRow } from "../../../src/conversation/tools";
import { releaseAgentEventHub, retainAgentEventHub } from "../../../src/foundation/engine";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

let lease: { store: SessionRuntimeStore; release(): void } | null = null;

function Message(props: { store: SessionRuntimeStore; id: string }): JSX.Element {
  // The store changes a message in place: read it anew on every change.
  const message = createMemo(() => props.store.useMessage(props.id), undefined, { equals: false });
  const parts = () => [...(message()?.parts ?? [])];
  return (
    <Show when={message()}>
      {(found) => (
        <For each={parts()}>
          {(part) => (
            <Switch>
              <Match when={part.kind === "text" && found().role === "user"}>
                <div class="ml-auto max-w-[76%] rounded-lg bg-panel-2 px-3 py-2 text-sm">{(part as { text: string }).text}</div>
              </Match>
              <Match when={part.kind === "text"}>
                <MarkdownView source={(part as { text: string }).text} />
              </Match>
              <Match when={part.kind === "tool"}>
                <ToolRow store={props.store} toolCallId={(part as { toolCallId: string }).toolCallId} />
              </Match>
            </Switch>
          )}
        </For>
      )}
    </Show>
  );
}

function CardsView(props: { store: SessionRuntimeStore }): JSX.Element {
  const entries = () => props.store.timeline().filter((entry) => {
    const kind = entry.type === "marker" ? props.store.getMarker(entry.id)?.kind : null;
    return kind !== "question" && kind !== "permission";
  });
  return (
    <div class="min-h-screen bg-canvas p-6 text-fg" data-testid="cards">
      <div class="mx-auto flex max-w-[760px] flex-col gap-2.5">
        <For each={entries()}>
          {(entry) => (
            <div data-entry={entry.id} class="flex flex-col gap-2.5">
              <Show when={entry.type === "marker"} fallback={<Message store={props.store} id={entry.id} />}>
                <MarkerCard store={props.store} markerId={entry.id} />
              </Show>
            </div>
          )}
        </For>
      </div>
      <ToastHost />
    </div>
  );
}

conversation.registerView("cards", (props) => <CardsView store={props.store as SessionRuntimeStore} />);

export const cards = {
  /** Leases the session's store and mounts the cards; resolves once the first page is in. */
  async open(session: { sessionId: string; workspace: string }): Promise<void> {
    cards.close();
    retainAgentEventHub();
    lease = acquireSessionStore(session.sessionId, { workspace: session.workspace });
    conversation.mount("cards", { store: lease.store });
    const store = lease.store;
    await new Promise<void>((resolve) => {
      const check = () => (store.internals.state.pagesLoaded > 0 ? resolve() : setTimeout(check, 20));
      check();
    });
  },
  store: () => lease?.store ?? null,
  close(): void {
    if (!lease) return;
    lease.release();
    lease = null;
    releaseAgentEventHub();
  },
};
