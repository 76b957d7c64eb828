// The messages page's tab view: notifications, own devices, card conversations, device texts,
// friends and adding friends. It opens on the text messages unless the address asks otherwise.
import { createEffect, createSignal, For, Match, on, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { CardConversationsTab } from "./cards/CardConversationsTab";
import { AddTab } from "./contacts/AddTab";
import { FriendsTab } from "./contacts/FriendsTab";
import { OwnDevicesTab } from "./devices/OwnDevicesTab";
import type { MessagesTab } from "./messageRules";
import { messagesPageText } from "./messagesPageTexts";
import { useNotificationUnread } from "./notifications/notificationUnread";
import { NotificationsTab } from "./notifications/NotificationsTab";
import { DeviceTextMessages } from "./texts/DeviceTextMessages";

const TABS: readonly { id: MessagesTab; label(): string }[] = [
  { id: "notifications", label: () => messagesPageText("notifications") },
  { id: "ownDevices", label: () => messagesPageText("ownDevices") },
  { id: "history", label: () => messagesPageText("history") },
  { id: "messages", label: () => translate("messages.tab.messages") },
  { id: "friends", label: () => translate("messages.tab.friends") },
  { id: "add", label: () => translate("messages.tab.add") },
];

export function MessagesTabs(props: {
  initialTab: MessagesTab;
  openPeer(peerId: string): void;
  openLegacy(peerId: string): void;
}): JSX.Element {
  const unread = useNotificationUnread();
  const [tab, setTab] = createSignal<MessagesTab>("messages");
  // The address picks the tab when it opens or changes; the user's clicks pick it in between.
  createEffect(on(() => props.initialTab, (initial) => setTab(initial)));
  return (
    <div class="flex min-h-0 flex-1 flex-col">
      <header class="shrink-0 px-6 pb-2 pt-5">
        <h1 class="text-base font-semibold">{messagesPageText("title")}</h1>
        <p class="text-xs text-muted">{messagesPageText("subtitle")}</p>
      </header>
      <div class="flex shrink-0 gap-1 border-b border-panel-3 px-6" role="tablist">
        <For each={TABS}>
          {(entry) => (
            <button
              type="button"
              role="tab"
              class="-mb-px border-b-2 px-3 py-2 text-xs aria-selected:border-accent aria-selected:text-fg border-transparent text-muted hover:text-fg"
              aria-selected={tab() === entry.id}
              data-messages-tab={entry.id}
              onClick={() => setTab(entry.id)}
            >
              {entry.label()}
              <Show when={entry.id === "notifications" && unread.count() > 0}>
                <span class="ml-1 rounded-full bg-danger px-1.5 text-[10px] leading-4 text-white" data-notifications-unread>
                  {unread.count()}
                </span>
              </Show>
            </button>
          )}
        </For>
      </div>
      <div class="min-h-0 flex-1 overflow-y-auto px-6 py-4" role="tabpanel">
        <Switch>
          <Match when={tab() === "notifications"}>
            <NotificationsTab />
          </Match>
          <Match when={tab() === "ownDevices"}>
            <OwnDevicesTab />
          </Match>
          <Match when={tab() === "history"}>
            <CardConversationsTab openLegacy={props.openLegacy} />
          </Match>
          <Match when={tab() === "messages"}>
            <DeviceTextMessages peerId={null} />
          </Match>
          <Match when={tab() === "friends"}>
            <FriendsTab openPeer={props.openPeer} />
          </Match>
          <Match when={tab() === "add"}>
            <AddTab />
          </Match>
        </Switch>
      </div>
    </div>
  );
}
