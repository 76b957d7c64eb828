// The account row at the sidebar's foot: the user's avatar and name opening the account menu,
// and the desktop update button while an update is on its way.
import { BookOpen, Compass, Settings, UserRound } from "lucide-solid";
import { createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { authClient } from "../../foundation/auth/authClient";
import { translate } from "../../foundation/i18n";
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

  onMount(() => {
    authClient.getProfile().then((answer) => setProfile(answer as ProfileDisplay), () => undefined);
    const onDisplay = (event: Event) => {
      const detail = (event as CustomEvent<ProfileDisplay>).detail ?? {};
      setProfile((now) => ({ ...now, ...(detail.nickname ? { nickname: detail.nickname } : {}), ...(detail.avatar ? { avatar: detail.avatar } : {}) }));
    };
    window.addEventListener(PROFILE_DISPLAY_EVENT, onDisplay);
    onCleanup(() => window.removeEventListener(PROFILE_DISPLAY_EVENT, onDisplay));
  });

  const choose = (action: () => void) => {
    setMenuOpen(false);
    action();
  };
  const leave = () => {
    if (!menuOpen()) return;
    setMenuOpen(false);
    props.onMenuLeave?.();
  };

  const entries: Array<{ key: string; label: string; hint?: string; icon: JSX.Element; run: () => void }> = [
    { key: "profile", label: translate("nav.profile"), icon: <UserRound size={15} aria-hidden="true" />, run: () => props.open("profile") },
    { key: "explore", label: translate("nav.exploreZuvi"), hint: translate("nav.exploreZuviHint"), icon: <Compass size={15} aria-hidden="true" />, run: () => props.services.openWebPage(props.services.siteUrl) },
    { key: "docs", label: translate("nav.zuviDocs"), hint: translate("nav.zuviDocsHint"), icon: <BookOpen size={15} aria-hidden="true" />, run: () => props.services.openWebPage(props.services.docsUrl) },
    { key: "settings", label: translate("nav.settings"), icon: <Settings size={15} aria-hidden="true" />, run: () => props.open("settings") },
  ];

  return (
    <div class="tovu-account-row relative" data-active={props.active ? "" : undefined} data-account-row="" onPointerLeave={leave}>
      <Show when={menuOpen()}>
        <div role="menu" aria-label={translate("nav.profileMenu")} class="absolute bottom-full left-1 right-1 z-50 mb-1 rounded-lg bg-elevated p-1 shadow-xl ring-1 ring-panel-3" data-account-menu="">
          <For each={entries}>
            {(entry) => (
              <button type="button" role="menuitem" data-account-entry={entry.key} class="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-xs hover:bg-panel" onClick={() => choose(entry.run)}>
                {entry.icon}
                <span class="min-w-0 flex-1">
                  <span class="block truncate">{entry.label}</span>
                  <Show when={entry.hint}>
                    <span class="block truncate text-[11px] text-muted">{entry.hint}</span>
                  </Show>
                </span>
              </button>
            )}
          </For>
        </div>
      </Show>
      <button
        type="button"
        class="tovu-account-entry tovu-account-profile"
        aria-haspopup="menu"
        aria-expanded={menuOpen()}
        aria-label={translate("nav.profileMenu")}
        onClick={() => setMenuOpen(!menuOpen())}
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
