// The workspace's sidebar: search, refresh and mark-all-read, the three tabs with their badges,
// the entry to the "me" view, and the open tab's list.
import { Match, Show, Switch } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import type { FriendGroups } from "../groups/friendGroups";
import { GroupsSidebarPart } from "../groups/GroupsTab";
import { setPendingStorageError } from "../pending";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import { setFriendsUi, type FriendsUiState } from "../workspace/uiState";
import { ContactsTab } from "./ContactsTab";
import type { FriendDialogs } from "./FriendDialogs";
import { MessagesTab, type OpenMenu } from "./MessagesTab";

type Tab = FriendsUiState["tab"];

function Badge(props: { count: number }) {
  return (
    <Show when={props.count > 0}>
      <span class="fc-tab-badge">{props.count > 99 ? "99+" : props.count}</span>
    </Show>
  );
}

export function FriendsSidebar(props: { controller: FriendsController; groups: FriendGroups; dialogs: FriendDialogs; openMenu: OpenMenu }) {
  const c = props.controller;
  const g = props.groups;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const tab = () => c.state.tab;

  const chooseTab = (next: Tab) => {
    if (next === "groups") {
      // The groups screen has no "me" view beside it.
      setFriendsUi({ tab: next, me: false });
      void g.refreshList();
    } else setFriendsUi({ tab: next });
  };

  const refresh = () => {
    c.setError(null);
    setPendingStorageError("");
    void c.refresh(true, true);
    if (tab() === "groups") void g.refreshList();
  };

  return (
    <aside class="fc-sidebar">
      <div class="fc-toolbar">
        <input
          class="fc-search"
          type="search"
          placeholder={t("search")}
          aria-label={t("search")}
          value={c.state.search}
          onInput={(event) => c.setSearch(event.currentTarget.value)}
        />
        <button type="button" class="fc-icon-button" title={t("refresh")} aria-label={t("refresh")} disabled={c.loading()} onClick={refresh}>
          ↻
        </button>
        <button
          type="button"
          class="fc-icon-button"
          title={t("allRead")}
          aria-label={t("allRead")}
          disabled={!c.notificationThrough() || c.actionBusy()}
          onClick={() => void c.allRead()}
        >
          ✓
        </button>
      </div>
      <div class="fc-tabs" role="tablist">
        <button type="button" role="tab" class="fc-tab" data-tab="messages" aria-selected={tab() === "messages"} onClick={() => chooseTab("messages")}>
          {t("messages")}
          <Badge count={c.pendingRequestCount()} />
        </button>
        <button type="button" role="tab" class="fc-tab" data-tab="contacts" aria-selected={tab() === "contacts"} onClick={() => chooseTab("contacts")}>
          {t("contacts")}
        </button>
        <button type="button" role="tab" class="fc-tab" data-tab="groups" aria-selected={tab() === "groups"} onClick={() => chooseTab("groups")}>
          群聊
          <Badge count={g.invites().length} />
        </button>
      </div>
      <Show when={tab() !== "groups"}>
        <button type="button" class="fc-me-open" data-selected={c.state.me ? "" : undefined} onClick={() => c.openMe()}>
          {t("me")}
        </button>
      </Show>
      <div class="fc-sidebar-body">
        <Switch>
          <Match when={tab() === "messages"}>
            <MessagesTab controller={c} dialogs={props.dialogs} openMenu={props.openMenu} />
          </Match>
          <Match when={tab() === "contacts"}>
            <ContactsTab controller={c} dialogs={props.dialogs} openMenu={props.openMenu} />
          </Match>
          <Match when={tab() === "groups"}>
            <GroupsSidebarPart groups={g} />
          </Match>
        </Switch>
      </div>
    </aside>
  );
}
