// The notifications tab: friend notifications twenty at a time, all or only the unread ones.
// "Read all" marks read exactly what the last fresh load saw (its through cursor), so a
// notification that arrives meanwhile stays unread.
import { createSignal, For, onMount, Show, type JSX } from "solid-js";
import { currentLanguage } from "../../../foundation/i18n";
import { Button } from "../../../foundation/ui/Button";
import { showToast } from "../../../foundation/ui/toast";
import { friendCommand } from "../../bridge/entryPoints";
import { itemsOf, textField } from "../../workspace/records";
import { friendNotificationKindText, messagesPageText } from "../messagesPageTexts";
import { messagesPageDate } from "../pageDate";
import { reloadOnOwnerSwitch } from "../ownerSwitch";
import { notificationUnread } from "./notificationUnread";

const PAGE = 20;

interface FriendNotification {
  id: string;
  kind?: string;
  read?: boolean;
  createdAt?: string | number;
  peer?: string;
  peerName?: string;
  peerZuviId?: string;
}

const who = (item: FriendNotification) => item.peerName || item.peerZuviId || item.peer || "";

export function NotificationsTab(): JSX.Element {
  const [unreadOnly, setUnreadOnly] = createSignal(false);
  const [items, setItems] = createSignal<FriendNotification[]>([]);
  const [nextCursor, setNextCursor] = createSignal<string | null>(null);
  const [through, setThrough] = createSignal<string | null>(null);
  const [stale, setStale] = createSignal(false);
  const [loading, setLoading] = createSignal(false);
  const [opened, setOpened] = createSignal<string | null>(null);
  // A newer load (another filter, a reload) makes the answers of older ones moot.
  let generation = 0;

  async function load(more = false): Promise<void> {
    const at = ++generation;
    const cursor = more ? nextCursor() : null;
    setLoading(true);
    try {
      const answer = await friendCommand("notifications.list", {
        limit: PAGE,
        ...(unreadOnly() ? { unread: "true" } : {}),
        ...(cursor ? { cursor } : {}),
      });
      if (at !== generation) return;
      const page = itemsOf<FriendNotification>(answer).filter((item) => typeof item.id === "string");
      setItems((shown) => (more ? [...shown, ...page] : page));
      setNextCursor(textField(answer, "nextCursor"));
      if (!more) setThrough(textField(answer, "throughCursor"));
      setStale(false);
      if (!more) void notificationUnread.refresh();
    } catch {
      if (at === generation) setStale(true);
    } finally {
      if (at === generation) setLoading(false);
    }
  }

  async function act(operation: "notifications.read-all" | "notifications.read", params: { through?: string; id?: string }) {
    try {
      await friendCommand(operation, params);
    } catch {
      showToast(messagesPageText("error"), "error");
    }
    await load();
  }

  const readAll = () => {
    const cursor = through();
    if (cursor) void act("notifications.read-all", { through: cursor });
  };
  const open = (item: FriendNotification) => {
    setOpened(opened() === item.id ? null : item.id);
    if (!item.read) void act("notifications.read", { id: item.id });
  };
  const filter = (unread: boolean) => {
    if (unreadOnly() === unread) return;
    setUnreadOnly(unread);
    void load();
  };

  onMount(() => void load());
  reloadOnOwnerSwitch(() => {
    setItems([]);
    setThrough(null);
    setNextCursor(null);
    setOpened(null);
    void load();
  });

  const filterClass = (on: boolean) => `rounded px-2 py-1 text-xs ${on ? "bg-panel-2 text-fg" : "text-muted hover:text-fg"}`;
  return (
    <section class="flex max-w-2xl flex-col gap-3" data-messages-notifications>
      <div class="flex items-center gap-2">
        <button type="button" class={filterClass(!unreadOnly())} aria-pressed={!unreadOnly()} onClick={() => filter(false)}>
          {messagesPageText("all")}
        </button>
        <button type="button" class={filterClass(unreadOnly())} aria-pressed={unreadOnly()} onClick={() => filter(true)}>
          {messagesPageText("unread")}
        </button>
        <span class="flex-1" />
        <Button variant="ghost" disabled={!through()} onClick={readAll} data-notifications-read-all>
          {messagesPageText("readAll")}
        </Button>
      </div>
      <Show when={stale()}>
        <p class="rounded bg-panel-2 px-3 py-2 text-xs text-muted" role="status">{messagesPageText("stale")}</p>
      </Show>
      <Show when={items().length > 0} fallback={<p class="py-8 text-center text-xs text-muted">{loading() ? messagesPageText("loading") : messagesPageText("notificationEmpty")}</p>}>
        <ul class="flex flex-col divide-y divide-panel-3 rounded-lg ring-1 ring-panel-3">
          <For each={items()}>
            {(item) => (
              <li data-notification={item.id} data-unread={item.read ? undefined : ""}>
                <button type="button" class="flex w-full items-center gap-2 px-3 py-2 text-left text-sm hover:bg-panel" aria-expanded={opened() === item.id} onClick={() => open(item)}>
                  <span class={`h-2 w-2 shrink-0 rounded-full ${item.read ? "" : "bg-accent"}`} aria-label={item.read ? undefined : messagesPageText("unread")} />
                  <span class="min-w-0 flex-1 truncate">
                    <span class="font-medium">{who(item)}</span> {messagesPageText(friendNotificationKindText(item.kind ?? ""))}
                  </span>
                  <span class="shrink-0 text-xs text-muted">{messagesPageDate(item.createdAt, currentLanguage())}</span>
                </button>
                <Show when={opened() === item.id}>
                  <div class="flex flex-col gap-1 bg-panel px-8 py-2 text-xs" data-notification-details>
                    <p class="flex gap-2">
                      <span class="text-muted">{messagesPageText("requestPeer")}</span>
                      <span>{who(item)}</span>
                    </p>
                    <p>{messagesPageText(friendNotificationKindText(item.kind ?? ""))}</p>
                    <p class="text-muted">{messagesPageDate(item.createdAt, currentLanguage())}</p>
                  </div>
                </Show>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <Show when={nextCursor()}>
        <Button variant="ghost" class="self-center" disabled={loading()} onClick={() => void load(true)}>
          {messagesPageText("more")}
        </Button>
      </Show>
    </section>
  );
}
