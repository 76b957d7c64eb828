// The dialog in which the user chooses friends for a mini-app. It shows whatever request the
// window's friend-pick queue holds and settles it; the app's name and note are shown as text only.
import { Check, X } from "lucide-solid";
import { createEffect, createMemo, createSignal, For, on, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui/Button";
import { ModalDialog } from "../../foundation/ui/ModalDialog";
import { PeerAvatar } from "./PeerAvatar";
import { filterPickerFriends, loadPickerFriends, loadPresence, pickerFriendName, type PickerFriend } from "./pickerFriends";

export interface FriendPickRequestView {
  appName: string;
  note?: string;
}

export interface FriendPickerProps {
  request: () => FriendPickRequestView | null;
  settle(answer: { userIds: string[]; text: string } | null): void;
}

const NOTE_LIMIT = 200;

export function FriendPicker(props: FriendPickerProps): JSX.Element {
  return (
    <Show when={props.request()} keyed>
      {(request) => <FriendPickerDialog request={request} settle={props.settle} />}
    </Show>
  );
}

function FriendPickerDialog(props: { request: FriendPickRequestView; settle: FriendPickerProps["settle"] }): JSX.Element {
  const [friends, setFriends] = createSignal<PickerFriend[] | null>(null);
  const [presence, setPresence] = createSignal<Record<string, boolean | undefined>>({});
  const [search, setSearch] = createSignal("");
  const [selected, setSelected] = createSignal<string[]>([]);
  const [note, setNote] = createSignal((props.request.note ?? "").slice(0, NOTE_LIMIT));
  let settled = false;
  const settle = (answer: { userIds: string[]; text: string } | null) => {
    if (settled) return;
    settled = true;
    props.settle(answer);
  };

  createEffect(
    on(
      () => props.request,
      () => {
        loadPickerFriends().then(
          (list) => {
            setFriends(list);
            for (const friend of list) void loadPresence(friend.userId).then((online) => setPresence((now) => ({ ...now, [friend.userId]: online })));
          },
          () => setFriends([]),
        );
      },
    ),
  );

  const shown = createMemo(() => filterPickerFriends(friends() ?? [], search()));
  const byId = createMemo(() => new Map((friends() ?? []).map((friend) => [friend.userId, friend])));
  const toggle = (userId: string) => setSelected((now) => (now.includes(userId) ? now.filter((id) => id !== userId) : [...now, userId]));

  return (
    <ModalDialog label={translate("friends.picker.title")} onClose={() => settle(null)} widthClass="w-[min(440px,92vw)]" trapFocus restoreFocus>
      <div class="flex max-h-[80vh] min-h-0 flex-col gap-3" data-friend-picker="">
        <header class="flex items-start gap-2">
          <div class="min-w-0 flex-1">
            <h2 class="text-sm font-medium">{translate("friends.picker.title")}</h2>
            <p class="truncate text-xs text-muted">{translate("friends.picker.subtitle", { app: props.request.appName })}</p>
          </div>
          <button type="button" class="grid h-7 w-7 place-items-center rounded text-muted hover:bg-panel" aria-label={translate("common.close")} onClick={() => settle(null)}>
            <X size={15} aria-hidden="true" />
          </button>
        </header>
        <input
          type="search"
          class="tovu-input w-full rounded border border-panel-3 bg-transparent px-2 py-1.5 text-xs"
          placeholder={translate("messages.friends.searchPlaceholder")}
          aria-label={translate("messages.friends.searchPlaceholder")}
          value={search()}
          onInput={(event) => setSearch(event.currentTarget.value)}
        />
        <Show when={selected().length > 0}>
          <div class="flex flex-wrap gap-1" data-picker-chips="">
            <For each={selected()}>
              {(userId) => {
                const name = () => {
                  const friend = byId().get(userId);
                  return friend ? pickerFriendName(friend) : userId;
                };
                return (
                  <span class="inline-flex items-center gap-1 rounded-full bg-panel px-2 py-0.5 text-xs">
                    {name()}
                    <button type="button" aria-label={translate("friends.picker.removeChip", { name: name() })} onClick={() => toggle(userId)}>
                      <X size={11} aria-hidden="true" />
                    </button>
                  </span>
                );
              }}
            </For>
          </div>
        </Show>
        <div class="min-h-[120px] flex-1 overflow-y-auto" role="listbox" aria-multiselectable="true">
          <Show when={friends()} fallback={<p class="p-3 text-center text-xs text-muted">{translate("friends.picker.loading")}</p>}>
            {(list) => (
              <Show
                when={shown().length > 0}
                fallback={<p class="p-3 text-center text-xs text-muted">{translate(list().length ? "messages.friends.noMatch" : "messages.friends.emptyFriends")}</p>}
              >
                <For each={shown()}>
                  {(friend) => (
                    <button
                      type="button"
                      role="option"
                      aria-selected={selected().includes(friend.userId)}
                      data-picker-friend={friend.userId}
                      class="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-panel aria-selected:bg-accent/15"
                      onClick={() => toggle(friend.userId)}
                    >
                      <PeerAvatar avatar={friend.avatar} name={pickerFriendName(friend)} online={presence()[friend.userId]} size={32} />
                      <span class="min-w-0 flex-1">
                        <span class="block truncate text-sm">{pickerFriendName(friend)}</span>
                        <Show when={friend.zuviId}>
                          <span class="block truncate text-xs text-muted">{friend.zuviId}</span>
                        </Show>
                      </span>
                      <Show when={selected().includes(friend.userId)}>
                        <Check size={15} class="shrink-0 text-accent" aria-hidden="true" />
                      </Show>
                    </button>
                  )}
                </For>
              </Show>
            )}
          </Show>
        </div>
        <label class="flex flex-col gap-1 text-xs">
          <span class="text-muted">{translate("friends.picker.noteLabel")}</span>
          <textarea
            class="tovu-input min-h-[56px] w-full resize-none rounded border border-panel-3 bg-transparent px-2 py-1.5 text-xs"
            maxLength={NOTE_LIMIT}
            placeholder={translate("friends.picker.notePlaceholder")}
            value={note()}
            onInput={(event) => setNote(event.currentTarget.value)}
          />
        </label>
        <div class="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => settle(null)}>
            {translate("common.cancel")}
          </Button>
          <Button variant="primary" data-picker-confirm="" disabled={selected().length === 0} onClick={() => settle({ userIds: selected(), text: note().trim() })}>
            {translate("friends.picker.confirm", { count: selected().length })}
          </Button>
        </div>
      </div>
    </ModalDialog>
  );
}
