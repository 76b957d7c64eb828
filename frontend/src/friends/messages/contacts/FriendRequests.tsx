// The friend requests section of the card conversations and add tabs: received or sent requests,
// 30 a page; a pending request that has not expired can be accepted or declined (received) or
// withdrawn (sent).
import { createEffect, createSignal, For, on, Show, type JSX } from "solid-js";
import { Button } from "../../../foundation/ui/Button";
import { showToast } from "../../../foundation/ui/toast";
import { friendCommand } from "../../bridge";
import { currentLanguage } from "../../../foundation/i18n";
import { messagesPageDate } from "../pageDate";
import { messagesPageText } from "../messagesPageTexts";
import { createCursorList, readPage } from "./cursorList";
import { ChoiceToggle } from "./ChoiceToggle";
import { PagedList } from "./PagedList";
import { readFriendRequest, requestActions, requestState, type FriendRequestView, type RequestDirection } from "./contactRecords";

const PAGE = 30;

/** `changes` (when given) counts the changes made elsewhere that may add a request. */
export function FriendRequests(props: { changes?: () => number }): JSX.Element {
  const [direction, setDirection] = createSignal<RequestDirection>("incoming");
  const [busy, setBusy] = createSignal(false);
  const list = createCursorList((cursor) =>
    friendCommand("requests.list", { direction: direction(), limit: PAGE, ...(cursor ? { cursor } : {}) }).then((answer) => readPage(answer, (r) => readFriendRequest(r, direction()))),
  );
  createEffect(on(direction, () => (list.clear(), void list.reload())));
  createEffect(on(() => props.changes?.(), () => void list.reload(), { defer: true }));

  async function act(request: FriendRequestView, action: "accept" | "decline" | "withdraw") {
    if (busy()) return;
    setBusy(true);
    try {
      await friendCommand(`requests.${action}`, { id: request.id });
    } catch {
      showToast(messagesPageText("error"), "error");
    } finally {
      setBusy(false);
      void list.reload();
    }
  }

  return (
    <section class="flex flex-col gap-2" data-friend-requests="">
      <header class="flex items-center gap-2">
        <h3 class="text-xs font-semibold">{messagesPageText("requests")}</h3>
        <ChoiceToggle choices={["incoming", "outgoing"] as const} chosen={direction()} choose={setDirection} />
      </header>
      <PagedList list={list} empty="noRequests">
        {(request) => (
          <div class="flex items-center gap-3" data-friend-request={request.id}>
            <div class="min-w-0 flex-1">
              <p class="truncate text-sm">{request.peerName}</p>
              <p class="truncate text-xs text-muted">
                <Show when={request.peerHandle}>{`${messagesPageText("zuviId")}: ${request.peerHandle} · `}</Show>
                {`ID ${request.peerId}`}
              </p>
            </div>
            <span class="shrink-0 text-xs text-muted" data-request-status={requestState(request)}>
              {messagesPageText(requestState(request))}
            </span>
            <time class="shrink-0 text-xs text-muted">{messagesPageDate(request.createdAt, currentLanguage())}</time>
            <For each={requestActions(request)}>
              {(action) => (
                <Button size="sm" variant={action === "accept" ? "primary" : "ghost"} disabled={busy()} data-request-action={action} onClick={() => void act(request, action)}>
                  {messagesPageText(action)}
                </Button>
              )}
            </For>
          </div>
        )}
      </PagedList>
    </section>
  );
}
