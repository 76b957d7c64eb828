// One row of the sidebar's lists: avatar (a person's initial or picture, or a device icon with its
// connection dot), title, preview, time and unread count. A right click opens the row's menu.
import { Show, type JSX } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import type { FriendsController } from "../workspace/friendsController";
import type { ListRow } from "../workspace/presentation";
import { conversationPeer, parseDeviceConversation } from "../workspace/records";
import { DeviceAvatar, PersonAvatar } from "./Avatars";

export function shortTime(at: number, language: string): string {
  if (!at) return "";
  const date = new Date(at);
  const sameDay = new Date().toDateString() === date.toDateString();
  return sameDay
    ? date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" })
    : date.toLocaleDateString(language, { month: "numeric", day: "numeric" });
}

export function ConversationAvatar(props: { controller: FriendsController; conversation: string; title: string }) {
  const c = props.controller;
  const device = () => parseDeviceConversation(props.conversation);
  const avatar = () => c.friends().find((f) => f.userId === conversationPeer(props.conversation))?.avatar ?? null;
  return (
    <Show when={device()} fallback={<PersonAvatar name={props.title} avatar={avatar()} />}>
      <DeviceAvatar mode={c.conversationConnection(props.conversation)} />
    </Show>
  );
}

export function ConversationRow(props: {
  controller: FriendsController;
  row: ListRow;
  onMenu: (event: MouseEvent) => void;
  children?: JSX.Element;
}) {
  const c = props.controller;
  const id = () => props.row.conversation.conversation;
  const selected = () => c.state.selected === id() && !c.state.me;
  return (
    <li>
      <button
        type="button"
        class="fc-row"
        data-conversation={id()}
        data-selected={selected() ? "" : undefined}
        data-pinned={props.row.pinned ? "" : undefined}
        onClick={() => c.select(id())}
        onContextMenu={(event) => {
          event.preventDefault();
          props.onMenu(event);
        }}
      >
        <ConversationAvatar controller={c} conversation={id()} title={props.row.title} />
        <span class="min-w-0 flex-1">
          <span class="flex items-baseline gap-2">
            <span class="fc-title truncate font-medium">{props.row.title}</span>
            <span class="fc-time ml-auto shrink-0 text-xs text-muted">{shortTime(props.row.time, currentLanguage())}</span>
          </span>
          <span class="flex items-center gap-2">
            <span class="fc-preview truncate text-xs text-muted">{props.row.preview}</span>
            <Show when={props.row.conversation.unread > 0}>
              <span class="fc-unread ml-auto shrink-0">{props.row.conversation.unread > 99 ? "99+" : props.row.conversation.unread}</span>
            </Show>
          </span>
        </span>
      </button>
      {props.children}
    </li>
  );
}
