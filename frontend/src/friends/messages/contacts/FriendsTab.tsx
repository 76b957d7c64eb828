// The friends tab: the friends list, or the accounts a search by Zuvi ID or phone number finds,
// 50 a page. Each friend can be written to (the friends pane opens) or changed through its menu.
import { createSignal, onMount, Show, type JSX } from "solid-js";
import { Button } from "../../../foundation/ui/Button";
import { pickerFriendName, pickerFriendOf } from "../../account/pickerFriends";
import { PeerAvatar } from "../../account/PeerAvatar";
import { PeerMenu } from "../../account/PeerMenu";
import { friendCommand } from "../../bridge";
import { messagesPageText } from "../messagesPageTexts";
import { createCursorList, readPage } from "./cursorList";
import { ChoiceToggle } from "./ChoiceToggle";
import { PagedList } from "./PagedList";

const PAGE = 50;
type SearchKind = "zuviId" | "phone";

export function FriendsTab(props: { openPeer(peerId: string): void }): JSX.Element {
  const [kind, setKind] = createSignal<SearchKind>("zuviId");
  const [draft, setDraft] = createSignal("");
  // The search the shown list answers; "" lists the friends.
  const [query, setQuery] = createSignal<{ kind: SearchKind; text: string }>({ kind: "zuviId", text: "" });
  const list = createCursorList((cursor) => {
    const { kind: by, text } = query();
    const paging = { limit: PAGE, ...(cursor ? { cursor } : {}) };
    const request = text ? friendCommand("search", { [by]: text, ...paging }) : friendCommand("list", paging);
    return request.then((answer) => readPage(answer, pickerFriendOf));
  });
  onMount(() => void list.reload());

  const search = () => {
    setQuery({ kind: kind(), text: draft().trim() });
    list.clear();
    void list.reload();
  };

  return (
    <div class="flex flex-col gap-3" data-messages-tab-body="friends">
      <form
        class="flex items-center gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          search();
        }}
      >
        <ChoiceToggle choices={["zuviId", "phone"] as const} chosen={kind()} choose={setKind} />
        <input
          type="search"
          class="h-7 min-w-0 flex-1 rounded-md bg-panel px-2 text-xs outline-none ring-1 ring-panel-3 focus:ring-accent"
          placeholder={messagesPageText("searchHint")}
          aria-label={messagesPageText("search")}
          inputmode={kind() === "phone" ? "tel" : "text"}
          value={draft()}
          onInput={(event) => setDraft(event.currentTarget.value)}
          data-friend-search=""
        />
        <Button size="sm" type="submit">
          {messagesPageText("search")}
        </Button>
      </form>
      <p class="text-xs text-muted">{messagesPageText("permissionsHint")}</p>
      <PagedList list={list} empty={query().text ? "noResults" : "noFriends"}>
        {(friend) => (
          <div class="flex items-center gap-3" data-friend-row={friend.userId}>
            <PeerAvatar avatar={friend.avatar} name={pickerFriendName(friend)} />
            <div class="min-w-0 flex-1">
              <p class="truncate text-sm">{pickerFriendName(friend)}</p>
              <Show when={friend.zuviId}>
                <p class="truncate text-xs text-muted">{`${messagesPageText("zuviId")}: ${friend.zuviId}`}</p>
              </Show>
            </div>
            <Button size="sm" variant="secondary" onClick={() => props.openPeer(friend.userId)}>
              {messagesPageText("send")}
            </Button>
            <PeerMenu userId={friend.userId} displayName={pickerFriendName(friend)} remark={friend.remark} showDelete onChanged={() => void list.reload()} />
          </div>
        )}
      </PagedList>
    </div>
  );
}
