// The sidebar's contents, top to bottom: brand and pin, new session, apps, messages, the session
// search and view toggle, the sessions list, and the account row.
import LayoutGrid from "lucide-solid/icons/layout-grid";
import MessageCircle from "lucide-solid/icons/message-circle";
import Pin from "lucide-solid/icons/pin";
import PinOff from "lucide-solid/icons/pin-off";
import Search from "lucide-solid/icons/search";
import Settings from "lucide-solid/icons/settings";
import SquarePen from "lucide-solid/icons/square-pen";
import Clock from "lucide-solid/icons/clock";
import UserRound from "lucide-solid/icons/user-round";
import { onCleanup, onMount, Show, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { readStoredString, writeStoredString } from "../../foundation/bridge";
import { detectPlatform } from "../../foundation/chrome/platform";
import { ownerSubjectKey } from "../../foundation/engine/owner";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui/toast";
import { SessionsList, sessionsList } from "../sessions";
import type { ListView } from "../sessions/sessionsListModel";
import { accountRowSeam, friendUnreadSeam, type AccountRowProps } from "../seams";
import type { SidebarDock } from "./dockState";
import logo from "./logo-128.png?inline";
import { shortcutLabel } from "./shortcuts";

export const HISTORY_VIEW_KEY = "zuvi.nav.historyViewMode";

/** A stored "recent" (or the older "all") means the recent view; anything else groups by workspace. */
export const readHistoryView = (stored: string | null): ListView => (stored === "recent" || stored === "all" ? "recent" : "workspaces");

const ACCOUNT_PATH = /^\/(?:profile|settings)(?=[/?#]|$)/;
export const isAccountPath = (path: string) => ACCOUNT_PATH.test(path);

export interface SidebarProps {
  dock: SidebarDock;
  /** The window router's current path (normalised). */
  path: string;
  navigate(path: string): void;
  closeAsNavigation(): void;
  togglePin(): void;
  /** The account row's menu closed because the pointer left it and the sidebar. */
  menuLeft?(): void;
}

const withShortcut = (text: string, id: string) => {
  const label = shortcutLabel(id, detectPlatform());
  return label ? `${text} · ${label}` : text;
};

function UnreadBadge(): JSX.Element {
  const count = friendUnreadSeam.get().useFriendUnreadCounter();
  return (
    <Show when={count() > 0}>
      <span class="tovu-nav-badge" data-unread-badge="">
        {count() > 99 ? "99+" : String(count())}
      </span>
    </Show>
  );
}

/** The account row until the account panels bring theirs: the three entries it leads to. */
function PlainAccountRow(props: AccountRowProps): JSX.Element {
  return (
    <div class="tovu-account-row" data-active={props.active ? "" : undefined} role="group" aria-label={translate("nav.account")}>
      <button type="button" class="tovu-account-entry tovu-account-profile" onClick={() => props.open("profile")}>
        <UserRound size={16} aria-hidden="true" />
        <span class="truncate">{translate("nav.profile")}</span>
      </button>
      <button type="button" class="tovu-account-entry" title={translate("nav.apps")} aria-label={translate("nav.apps")} onClick={() => props.open("apps")}>
        <LayoutGrid size={15} aria-hidden="true" />
      </button>
      <button
        type="button"
        class="tovu-account-entry"
        data-account-settings=""
        title={withShortcut(translate("nav.settings"), "layout.settings")}
        aria-label={translate("nav.settings")}
        onClick={() => props.open("settings")}
      >
        <Settings size={15} aria-hidden="true" />
      </button>
    </div>
  );
}

export function Sidebar(props: SidebarProps): JSX.Element {
  const list = sessionsList();
  list.setView(readHistoryView(readStoredString(HISTORY_VIEW_KEY)));
  let search: HTMLInputElement | undefined;

  onMount(() => {
    const focusSearch = () =>
      requestAnimationFrame(() => {
        search?.focus();
        search?.select();
      });
    window.addEventListener("zuvi:focus-session-search", focusSearch);
    onCleanup(() => window.removeEventListener("zuvi:focus-session-search", focusSearch));
  });

  const newSession = () => {
    window.dispatchEvent(new CustomEvent("zuvi:newSessionViewOpened"));
    window.dispatchEvent(new CustomEvent("zuvi:exit-preview-fullscreen"));
    props.closeAsNavigation();
    props.navigate("/");
  };
  const openApps = () => {
    props.closeAsNavigation();
    props.navigate("/apps");
  };
  const openMessages = () => {
    if (!ownerSubjectKey()) return showToast(translate("nav.messagesLoginRequired"), "info");
    props.closeAsNavigation();
    window.dispatchEvent(new CustomEvent("zuvi:open-messages"));
  };
  const toggleView = () => {
    const next: ListView = list.view() === "recent" ? "workspaces" : "recent";
    list.setView(next);
    writeStoredString(HISTORY_VIEW_KEY, next);
  };
  const openAccountEntry: AccountRowProps["open"] = (target) => {
    props.closeAsNavigation();
    if (target === "profile") window.dispatchEvent(new CustomEvent("zuvi:open-profile"));
    else if (target === "settings") window.dispatchEvent(new CustomEvent("zuvi:open-settings", { detail: {} }));
    else props.navigate("/apps");
  };

  const pinned = () => props.dock.dockedPreference();
  const pinTitle = () => translate(pinned() ? "nav.unpinSidebar" : "nav.pinSidebar");
  const recent = () => list.view() === "recent";

  return (
    <div class="tovu-sidebar" data-sidebar="">
      <div class="tovu-sidebar-brand">
        <img src={logo} width="128" height="128" alt="" class="tovu-sidebar-logo" />
        <span class="tovu-sidebar-brand-name">{translate("nav.brand")}</span>
        <Show when={props.dock.wideMode()}>
          <button
            type="button"
            class="tovu-sidebar-icon-button tovu-sidebar-pin"
            title={pinTitle()}
            aria-label={pinTitle()}
            aria-pressed={pinned()}
            onClick={() => props.togglePin()}
          >
            <Show when={pinned()} fallback={<Pin size={15} aria-hidden="true" />}>
              <PinOff size={15} aria-hidden="true" />
            </Show>
          </button>
        </Show>
      </div>
      <nav class="tovu-sidebar-nav">
        <button type="button" class="tovu-nav-item" data-nav="new-session" title={withShortcut(translate("nav.newSession"), "session.new")} onClick={newSession}>
          <SquarePen size={16} aria-hidden="true" />
          <span>{translate("nav.newSession")}</span>
        </button>
        <button type="button" class="tovu-nav-item" data-nav="apps" data-active={props.path.startsWith("/apps") ? "" : undefined} onClick={openApps}>
          <LayoutGrid size={16} aria-hidden="true" />
          <span>{translate("nav.apps")}</span>
        </button>
        <button type="button" class="tovu-nav-item" data-nav="messages" onClick={openMessages}>
          <MessageCircle size={16} aria-hidden="true" />
          <span>{translate("nav.messages")}</span>
          <Show when={props.dock.visible() && ownerSubjectKey()}>
            <UnreadBadge />
          </Show>
        </button>
      </nav>
      <div class="tovu-sidebar-search">
        <label class="tovu-search-box" title={withShortcut(translate("nav.searchPlaceholder"), "session.search")}>
          <Search size={14} aria-hidden="true" />
          <input
            ref={search}
            type="search"
            data-session-search=""
            placeholder={translate("nav.searchPlaceholder")}
            aria-label={translate("nav.searchPlaceholder")}
            value={list.searchText()}
            onInput={(event) => list.setSearch(event.currentTarget.value)}
          />
        </label>
        <Show when={list.searchText() === ""}>
          <button
            type="button"
            class="tovu-sidebar-icon-button tovu-view-toggle"
            aria-pressed={recent()}
            aria-label={translate("nav.recentViewToggle")}
            title={translate(recent() ? "nav.recentViewOnTip" : "nav.recentViewOffTip")}
            onClick={toggleView}
          >
            <Clock size={15} aria-hidden="true" />
          </button>
        </Show>
      </div>
      <section class="tovu-sidebar-sessions" aria-label={translate("nav.sessions")}>
        <SessionsList />
      </section>
      <Dynamic component={accountRowSeam.get() ?? PlainAccountRow} active={isAccountPath(props.path)} open={openAccountEntry} onMenuLeave={() => props.menuLeft?.()} />
    </div>
  );
}
