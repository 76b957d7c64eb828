// The message list in the test bed: a session store leased through the page's session manager
// (which loads its history and feeds it the window's engine events), shown by `MessageList` in a
// fixed frame; the list can be unmounted and mounted again over the same lease.
import { Show, createSignal } from "solid-js";
import type { SessionRuntimeStore } from "../../../src/conversation/session";
import { acquireSessionStore } from "../../../src/conversation/session/manager";
import { MessageList } from "../../../src/conversation/transcript";
import { releaseAgentEventHub, retainAgentEventHub } from "../../../src/foundation/engine";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

let lease: { store: SessionRuntimeStore; release(): void } | null = null;
const [shown, setShown] = createSignal(true);
let jump: ((messageId: string) => void) | null = null;

function TranscriptView(props: { store: SessionRuntimeStore }) {
  return (
    <div class="flex h-screen w-full flex-col bg-canvas text-fg" data-testid="transcript">
      <div class="mx-auto flex min-h-0 w-full max-w-[960px] flex-1 flex-col" data-testid="transcript-frame">
        <Show when={shown()}>
          <MessageList store={props.store} registerJump={(value) => (jump = value)} />
        </Show>
      </div>
      <ToastHost />
    </div>
  );
}

conversation.registerView("transcript", (props) => <TranscriptView store={props.store as SessionRuntimeStore} />);

export const transcript = {
  /** Leases the session's store and mounts the list; resolves once the first page is in. */
  async open(session: { sessionId: string; workspace: string }): Promise<void> {
    transcript.close();
    retainAgentEventHub();
    lease = acquireSessionStore(session.sessionId, { workspace: session.workspace });
    setShown(true);
    conversation.mount("transcript", { store: lease.store });
    const store = lease.store;
    await new Promise<void>((resolve) => {
      const check = () => (store.internals.state.pagesLoaded > 0 ? resolve() : setTimeout(check, 20));
      check();
    });
  },
  store: () => lease?.store ?? null,
  /** Unmounts the list (the lease stays) or mounts it again. */
  setShown: (value: boolean) => setShown(value),
  jump: (messageId: string) => jump?.(messageId),
  close(): void {
    if (!lease) return;
    lease.release();
    lease = null;
    releaseAgentEventHub();
  },
};
