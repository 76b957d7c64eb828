// The card conversations tab: friend requests, then one row per card conversation with a friend
// (name, last update, the last card's preview and the unread count); a row opens the conversation.
import { createSignal, For, onMount, Show, type JSX } from "solid-js";
import { authClient } from "../../../foundation/auth/authClient";
import { currentLanguage, translate } from "../../../foundation/i18n";
import { PeerAvatar } from "../../account/PeerAvatar";
import { FriendRequests } from "../contacts/FriendRequests";
import { messagesPageDate } from "../pageDate";
import { messagesPageText } from "../messagesPageTexts";
import { reloadOnOwnerSwitch } from "../ownerSwitch";
import { cardPreview, cardTypeKey, peerName, readCardConversations, type CardConversationRow } from "./cardRecords";

export function CardConversationsTab(props: { openLegacy(peerId: string): void }): JSX.Element {
  const [rows, setRows] = createSignal<CardConversationRow[] | null>(null);
  const [failed, setFailed] = createSignal(false);
  const load = () =>
    authClient.getCardConversations("friend").then(
      (answer) => (setRows(readCardConversations(answer)), setFailed(false)),
      () => setFailed(true),
    );
  onMount(() => void load());
  reloadOnOwnerSwitch(() => {
    setRows(null);
    void load();
  });

  return (
    <div class="flex flex-col gap-6" data-messages-tab-body="history">
      <FriendRequests />
      <section class="flex flex-col gap-2">
        <header class="flex items-center justify-between">
          <h3 class="text-xs font-semibold">{messagesPageText("history")}</h3>
          <button type="button" class="text-xs text-muted hover:text-fg" onClick={() => void load()}>
            {messagesPageText("refresh")}
          </button>
        </header>
        <Show when={rows()} fallback={<p class="text-xs text-muted">{messagesPageText(failed() ? "unavailable" : "loading")}</p>}>
          {(shown) => (
            <Show when={shown().length > 0} fallback={<p class="text-xs text-muted">{messagesPageText("empty")}</p>}>
              <ul class="flex flex-col gap-1">
                <For each={shown()}>
                  {(row) => (
                    <li>
                      <button
                        type="button"
                        class="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left hover:bg-panel"
                        data-card-conversation={row.peer.userId}
                        onClick={() => props.openLegacy(row.peer.userId)}
                      >
                        <PeerAvatar avatar={row.peer.avatar} name={peerName(row.peer)} />
                        <span class="min-w-0 flex-1">
                          <span class="flex items-baseline gap-2">
                            <span class="truncate text-sm font-medium">{peerName(row.peer)}</span>
                            <time class="ml-auto shrink-0 text-xs text-muted">{messagesPageDate(row.updatedAt, currentLanguage())}</time>
                          </span>
                          <Show when={row.lastCard}>
                            {(card) => <span class="block truncate text-xs text-muted">{cardPreview(card(), translate(cardTypeKey(card().type)))}</span>}
                          </Show>
                        </span>
                        <Show when={row.unread > 0}>
                          <span class="grid h-5 min-w-5 shrink-0 place-items-center rounded-full bg-danger px-1.5 text-[10px] font-semibold text-white" data-card-unread="">
                            {row.unread > 99 ? "99+" : row.unread}
                          </span>
                        </Show>
                      </button>
                    </li>
                  )}
                </For>
              </ul>
            </Show>
          )}
        </Show>
      </section>
    </div>
  );
}
