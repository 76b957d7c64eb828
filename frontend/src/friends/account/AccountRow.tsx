// The account row at the sidebar's foot: the user's avatar and name opening the account menu,
// and the desktop update button while an update is on its way. The menu stays open while the
// pointer is over the row, the menu or the sidebar around them.
import { Bot, BookOpen, ChevronRight, Compass, Settings, UserRound } from "lucide-solid";
import { createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { authClient } from "../../foundation/auth/authClient";
import { onOwnerChange } from "../../foundation/engine/owner";
import { translate } from "../../foundation/i18n";
import type { AssistantAppServices } from "./assistantApps";
import { AssistantSubmenu } from "./AssistantSubmenu";
import { NotificationBell } from "./NotificationBell";
import { PeerAvatar } from "./PeerAvatar";
import { updateButtonView, type UpdateState } from "./updateButton";

/** The profile change the profile page announces, so the row follows without a reload. */
export const PROFILE_DISPLAY_EVENT = "zuvi:profile-display-updated";

export interface AccountRowServices {
  /** Opens a public web page through the daemon's open-URL intent. */
  openWebPage(url: string): void;
  /** The public web site and its documentation. */
  siteUrl: string;
  docsUrl: string;
  /** The shared update state (reactive). */
  update(): UpdateState;
  /** Asks the update flow to go on with a download or installation. */
  continueUpdate(next: "install" | "download"): void;
  /** The marketplace's assistant apps and how to open or install one. */
  assistants: AssistantAppServices;
}

export interface AccountRowProps {
  active: boolean;
  open(target: "profile" | "apps" | "settings"): void;
  /** Called when the pointer left the row and its menu, which then closes. */
  onMenuLeave?: () => void;
  services: AccountRowServices;
}

interface ProfileDisplay {
  nickname?: string;
  zuvi_id?: string;
  avatar?: string;
}

export function AccountRow(props: AccountRowProps): JSX.Element {
  const [profile, setProfile] = createSignal<ProfileDisplay>({});
  const [menuOpen, setMenuOpen] = createSignal(false);
  const name = () => profile().nickname || profile().zuvi_id || translate("nav.profile");
  const update = () => updateButtonView(props.services.update());

  // Only the newest load counts: after an account change the previous account's answer is dropped.
  let loads = 0;
  const loadProfile = () => {
    const at = ++loads;
    authClient.getProfile().then(
      (answer) => at === loads && setProfile(answer as ProfileDisplay),
      () => undefined,
    );
  };
  onMount(() => {
    loadProfile();
    // Another account signed in: its own name and avatar, never the previous account's.
    onCleanup(
      onOwnerChange(() => {
        setProfile({});
        loadProfile();
      }),
    );
    const onDisplay = (event: Event) => {
      const detail = (event as CustomEvent<ProfileDisplay>).detail ?? {};
      setProfile((now) => ({ ...now, ...(detail.nickname ? { nickname: detail.nickname } : {}), ...(detail.avatar ? { avatar: detail.avatar } : {}) }));
    };
    window.addEventListener(PROFILE_DISPLAY_EVENT, onDisplay);
    onCleanup(() => window.removeEventListener(PROFILE_DISPLAY_EVENT, onDisplay));
  });

  const [assistantsShown, setAssistantsShown] = createSignal(false);
  let row: HTMLDivElement | undefined;
  const closeMenu = () => {
    setMenuOpen(false);
    setAssistantsShown(false);
  };
  const choose = (action: () => void) => {
    closeMenu();
    action();
  };
  // The sidebar around the row (its slot) keeps the menu open too: moving from the menu to the
  // session list and back must not lose it.
  const slot = () => row?.closest("aside") ?? row?.parentElement ?? null;
  const onPointerMove = (event: PointerEvent) => {
    if (!menuOpen()) return;
    const target = event.target instanceof Node ? event.target : null;
    if (target && (row?.contains(target) || slot()?.contains(target))) return;
    closeMenu();
    props.onMenuLeave?.();
  };
  document.addEventListener("pointermove", onPointerMove);
  onCleanup(() => document.removeEventListener("pointermove", onPointerMove));

  const entries: Array<{ key: string; label: string; hint?: string; icon: JSX.Element; submenu?: boolean; run: () => void }> = [
    { key: "profile", label: translate("nav.profile"), icon: <UserRound size={15} aria-hidden="true" />, run: () => props.open("profile") },
    { key: "assistant", label: translate("nav.assistant"), icon: <Bot size={15} aria-hidden="true" />, submenu: true, run: () => setAssistantsShown(true) },
    { key: "explore", label: translate("nav.exploreZuvi"), hint: translate("nav.exploreZuviHint"), icon: <Compass size={15} aria-hidden="true" />, run: () => props.services.openWebPage(props.services.siteUrl) },
    { key: "docs", label: translate("nav.zuviDocs"), hint: translate("nav.zuviDocsHint"), icon: <BookOpen size={15} aria-hidden="true" />, run: () => props.services.openWebPage(props.services.docsUrl) },
    { key: "settings", label: translate("nav.settings"), icon: <Settings size={15} aria-hidden="true" />, run: () => props.open("settings") },
  ];

  return (
    <div ref={row} class="tovu-account-row relative" data-active={props.active ? "" : undefined} data-account-row="">
      <Show when={menuOpen()}>
        <div role="menu" aria-label={translate("nav.profileMenu")} class="absolute bottom-full left-1 right-1 z-50 mb-1 rounded-lg bg-elevated p-1 shadow-xl ring-1 ring-panel-3" data-account-menu="">
          <Show when={!assistantsShown()} fallback={<AssistantSubmenu services={props.services.assistants} back={() => setAssistantsShown(false)} chosen={closeMenu} />}>
            <For each={entries}>
              {(entry) => (
                <button
                  type="button"
                  role="menuitem"
                  aria-haspopup={entry.submenu ? "menu" : undefined}
                  data-account-entry={entry.key}
                  class="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-xs hover:bg-panel"
                  onClick={() => (entry.submenu ? entry.run() : choose(entry.run))}
                >
                  {entry.icon}
                  <span class="min-w-0 flex-1">
                    <span class="block truncate">{entry.label}</span>
                    <Show when={entry.hint}>
                      <span class="block truncate text-[11px] text-muted">{entry.hint}</span>
                    </Show>
                  </span>
                  <Show when={entry.submenu}>
                    <ChevronRight size={13} aria-hidden="true" class="text-muted" />
                  </Show>
                </button>
              )}
            </For>
          </Show>
        </div>
      </Show>
      <button
        type="button"
        class="tovu-account-entry tovu-account-profile"
        aria-haspopup="menu"
        aria-expanded={menuOpen()}
        aria-label={translate("nav.profileMenu")}
        onClick={() => (menuOpen() ? closeMenu() : setMenuOpen(true))}
      >
        <PeerAvatar avatar={profile().avatar} name={name()} size={22} />
        <span class="truncate">{name()}</span>
      </button>
      <NotificationBell placement="sidebar" />
      <Show when={update()}>
        {(view) => (
          <button
            type="button"
            class="tovu-account-entry shrink-0 text-[11px] text-accent"
            data-account-update=""
            title={view().title}
            disabled={view().disabled}
            onClick={() => {
              const next = view().next;
              if (next) props.services.continueUpdate(next);
            }}
          >
            {view().label}
          </button>
        )}
      </Show>
    </div>
  );
}
