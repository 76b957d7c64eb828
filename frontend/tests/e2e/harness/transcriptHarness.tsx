// The message list in the test bed: a session store leased through the page's session manager
// (which loads its history and feeds it the window's engine events), shown by `MessageList` in a
// fixed frame; the list can be unmounted and mounted again over the same lease.
import { Show, createSignal } from "solid-js";
import type { SessionRuntimeStore } from "../../../src/conversation/session";
import { acquireSessionStore } from "../../../src/conversation/session/manager";
import { MessageList } from "../../../src/conversation/transcript";
import { releaseAgentEventHub, retainAgentEventHub } from "../../../src/foundation/engine";
import { putSetting } from "../../../src/foundation/settings";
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
  /** Loads older pages until the whole history is in. */
  async loadAll(): Promise<number> {
    const store = lease!.store;
    while (store.nextCursor()) await store.loadOlder();
    return store.internals.state.timeline.length;
  },
  /** Writes a setting through the engine, as the settings page does. */
  setSetting: (path: string, value: unknown) => putSetting(path, value).then(() => undefined),
  /** The scroller's position and how many row elements the list has in the DOM. */
  metrics() {
    const scroller = document.querySelector<HTMLElement>("[data-message-scroller]")!;
    return {
      scrollTop: scroller.scrollTop,
      scrollHeight: scroller.scrollHeight,
      clientHeight: scroller.clientHeight,
      rowElements: scroller.querySelectorAll("[data-row-id]").length,
      following: document.querySelector("[data-message-list]")?.getAttribute("data-following") === "true",
    };
  },
  /** The first row whose bottom lies below the scroller's top edge, and its top relative to it. */
  firstVisibleRow() {
    const scroller = document.querySelector<HTMLElement>("[data-message-scroller]")!;
    const top = scroller.getBoundingClientRect().top;
    for (const element of scroller.querySelectorAll<HTMLElement>("[data-row-id]")) {
      const rect = element.getBoundingClientRect();
      if (rect.bottom > top + 1) return { id: element.dataset.rowId!, top: rect.top - top };
    }
    return null;
  },
  rowTop(id: string): number | null {
    const scroller = document.querySelector<HTMLElement>("[data-message-scroller]")!;
    const element = scroller.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(id)}"]`);
    return element ? element.getBoundingClientRect().top - scroller.getBoundingClientRect().top : null;
  },
  /** Resolves after two animation frames (what the list waits for after a toggle). */
  frames: (count = 2) => new Promise<void>((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  }),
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
