// The friends workspace as it stands: the conversation list (title, preview, time, unread), the
// error line and the open thread. It owns no data; everything comes from the controller.
import { For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { friendText, type FriendTextKey } from "../texts";
import { createFriendsController } from "../workspace/friendsController";
import type { ListRow } from "../workspace/presentation";
import { StoragePanel } from "../files";
import { HumanCheckHost } from "../sharing/HumanCheckDialog";
import { FriendThread } from "./FriendThread";
import { ShareDialog } from "./ShareDialog";
import "./friendsWorkspace.css";
import "./sessionsSharing.css";

function shortTime(at: number, language: string): string {
  if (!at) return "";
  const date = new Date(at);
  const sameDay = new Date().toDateString() === date.toDateString();
  return sameDay
    ? date.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" })
    : date.toLocaleDateString(language, { month: "numeric", day: "numeric" });
}

/** Whether the pane holding `element` is on screen (a hidden tab or a collapsed pane is not). */
function onScreen(element: HTMLElement | undefined): boolean {
  return !element || (element.isConnected && element.getClientRects().length > 0);
}

export default function FriendsWorkspace() {
  let root: HTMLElement | undefined;
  const controller = createFriendsController({ onScreen: () => onScreen(root) });
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);

  const Row = (props: { row: ListRow }) => (
    <li>
      <button
        type="button"
        class="fc-row flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-hover"
        classList={{ "bg-panel": controller.state.selected === props.row.conversation.conversation }}
        data-conversation={props.row.conversation.conversation}
        data-selected={controller.state.selected === props.row.conversation.conversation ? "" : undefined}
        onClick={() => controller.select(props.row.conversation.conversation)}
      >
        <span class="fc-avatar grid h-8 w-8 shrink-0 place-items-center rounded-full bg-panel text-sm" aria-hidden="true">
          {props.row.title.slice(0, 1).toUpperCase()}
        </span>
        <span class="min-w-0 flex-1">
          <span class="flex items-baseline gap-2">
            <span class="fc-title truncate font-medium">{props.row.title}</span>
            <span class="fc-time ml-auto shrink-0 text-xs text-muted">{shortTime(props.row.time, currentLanguage())}</span>
          </span>
          <span class="flex items-center gap-2">
            <span class="fc-preview truncate text-xs text-muted">{props.row.preview}</span>
            <Show when={props.row.conversation.unread > 0}>
              <span class="fc-unread ml-auto shrink-0 rounded-full bg-danger px-1.5 text-xs text-white">{props.row.conversation.unread}</span>
            </Show>
          </span>
        </span>
      </button>
    </li>
  );

  return (
    <section
      ref={(element) => (root = element)}
      class="fc-workspace h-full min-h-0 text-fg"
      data-open={(controller.state.selected && !controller.state.me) || controller.state.me ? "" : undefined}
    >
      <div class="fc-sidebar flex min-h-0 flex-col">
      <Show when={controller.error()}>
        {(key) => (
          <p class="fc-error flex items-center gap-2 px-3 py-2 text-sm text-danger" role="alert">
            <span>
              {t(key())}
              <Show when={controller.errorCode()}> ({controller.errorCode()})</Show>
            </span>
            <button type="button" class="underline" onClick={() => void controller.refresh(true, true)}>
              {t("retry")}
            </button>
          </p>
        )}
      </Show>
      <Show when={controller.notice()}>{(key) => <p class="fc-notice px-3 py-1 text-sm text-muted">{t(key())}</p>}</Show>
      <button type="button" class="fc-me-open mx-2 mt-1 rounded px-2 py-1 text-left text-sm hover:bg-hover" data-selected={controller.state.me ? "" : undefined} onClick={() => controller.openMe()}>
        {t("me")}
      </button>
      <ul class="fc-list min-h-0 flex-1 overflow-y-auto p-1" aria-label={t("messages")}>
        <For each={controller.filteredConversations()}>{(row) => <Row row={row} />}</For>
      </ul>
      </div>
      <Show when={controller.state.me}>
        <section class="fc-me">
          <StoragePanel />
        </section>
      </Show>
      <Show when={!controller.state.me && controller.state.selected} keyed>
        <FriendThread controller={controller} onBack={() => controller.select(null)} />
      </Show>
      <Show when={controller.sharing.dialog()}>
        <ShareDialog controller={controller} />
      </Show>
      <HumanCheckHost />
    </section>
  );
}
