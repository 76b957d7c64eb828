// The sidebar's messages tab: the switch between all conversations and device conversations, the
// device conversations (each can unfold into its agent sessions) and the personal chats, with
// paging for older conversations.
import { createSignal, For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import type { MenuItem } from "./ContextMenu";
import { deviceMenu, personMenu, sessionMenu } from "./conversationMenus";
import { ConversationRow } from "./ConversationRow";
import type { FriendDialogs } from "./FriendDialogs";

export type OpenMenu = (event: MouseEvent, items: MenuItem[]) => void;

function DeviceSessions(props: { controller: FriendsController; conversation: string; openMenu: OpenMenu }) {
  const c = props.controller;
  const x = c.execution;
  const sessions = () => x.sessionsOf(props.conversation);
  const chosen = (sessionId: string) => c.state.selected === props.conversation && !x.explicitNew() && x.chosenSession() === sessionId;
  return (
    <ul class="fc-sessions">
      <Show when={sessions().length === 0}>
        <li class="fc-session-empty">{friendText(currentLanguage(), "noSessionsYet")}</li>
      </Show>
      <For each={sessions()}>
        {(session) => (
          <li>
            <button
              type="button"
              class="fc-session-entry"
              data-session-id={session.sessionId}
              data-selected={chosen(session.sessionId) ? "" : undefined}
              title={session.label}
              onClick={() => x.selectDeviceSession(props.conversation, session.sessionId)}
              onContextMenu={(event) => {
                event.preventDefault();
                props.openMenu(event, sessionMenu(c, props.conversation, session.sessionId));
              }}
            >
              <Show when={x.isSessionPinned(props.conversation, session.sessionId)}>
                <span aria-hidden="true">★ </span>
              </Show>
              {session.label}
            </button>
          </li>
        )}
      </For>
    </ul>
  );
}

export function MessagesTab(props: { controller: FriendsController; dialogs: FriendDialogs; openMenu: OpenMenu }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const [expanded, setExpanded] = createSignal<Record<string, boolean>>({});
  const toggle = (id: string) => setExpanded((all) => ({ ...all, [id]: !all[id] }));
  const empty = () => c.deviceConversations().length === 0 && c.personalConversations().length === 0;

  return (
    <div class="fc-tab-body">
      <div class="fc-view-switch" role="radiogroup">
        <button type="button" role="radio" aria-checked={c.state.viewAs === "me"} onClick={() => c.setViewAs("me")}>
          {t("viewPersonMessages")}
        </button>
        <button type="button" role="radio" aria-checked={c.state.viewAs === "device"} onClick={() => c.setViewAs("device")}>
          {t("viewDeviceMessages")}
        </button>
      </div>
      <Show when={c.deviceConversations().length > 0}>
        <h3 class="fc-group-title">{t("deviceSessionsGroup")}</h3>
        <ul class="fc-list" aria-label={t("deviceSessionsGroup")}>
          <For each={c.deviceConversations()}>
            {(row) => {
              const id = row.conversation.conversation;
              return (
                <ConversationRow controller={c} row={row} onMenu={(event) => props.openMenu(event, deviceMenu(c, id))}>
                  <button
                    type="button"
                    class="fc-expand"
                    aria-expanded={Boolean(expanded()[id])}
                    aria-label={t("deviceSessionsGroup")}
                    onClick={() => toggle(id)}
                  >
                    {expanded()[id] ? "▾" : "▸"}
                  </button>
                  <Show when={expanded()[id]}>
                    <DeviceSessions controller={c} conversation={id} openMenu={props.openMenu} />
                  </Show>
                </ConversationRow>
              );
            }}
          </For>
        </ul>
      </Show>
      <Show when={c.personalConversations().length > 0}>
        <h3 class="fc-group-title">{t("personalChatsGroup")}</h3>
        <ul class="fc-list" aria-label={t("personalChatsGroup")}>
          <For each={c.personalConversations()}>
            {(row) => (
              <ConversationRow
                controller={c}
                row={row}
                onMenu={(event) => props.openMenu(event, personMenu(c, props.dialogs, row.conversation.conversation))}
              />
            )}
          </For>
        </ul>
      </Show>
      <Show when={empty()}>
        <p class="fc-empty">{t(c.state.search.trim() ? "noResults" : "empty")}</p>
      </Show>
      <Show when={c.hasMoreConversations()}>
        <button type="button" class="fc-more" onClick={() => void c.moreConversations()}>
          {t("moreHistory")}
        </button>
      </Show>
    </div>
  );
}
