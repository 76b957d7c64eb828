// The "me" view: the user's profile, their devices with each one's sharing and its actions, the
// AI reception instructions, the local storage panel and the diagnostics. While the identity is
// not ready it says so with a retry; an identity that needs a fresh sign-in offers one when the
// host can re-authenticate.
import { createMemo, For, Show } from "solid-js";
import { useAuthGuard } from "../../foundation/auth/AuthGuard";
import { currentLanguage } from "../../foundation/i18n";
import { StoragePanel } from "../files";
import { isPlainRecord } from "../protocol";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import type { FriendDevice } from "../workspace/records";
import { DeviceAvatar, PersonAvatar } from "./Avatars";
import { ReceptionInstructions } from "./ReceptionInstructions";

type Share = NonNullable<FriendDevice["shares"]>[number] & { id?: string; shareId?: string; revision?: unknown };

const activeShares = (device: FriendDevice): Share[] => (device.shares ?? []).filter((share) => !share.revoked) as Share[];

function Profile(props: { controller: FriendsController }) {
  const c = props.controller;
  const field = (key: string) => {
    const profile = c.profile();
    const value = isPlainRecord(profile) ? profile[key] : undefined;
    return typeof value === "string" ? value : "";
  };
  const name = () => field("nickname") || field("zuvi_id") || c.account() || "";
  return (
    <header class="fc-profile">
      <PersonAvatar name={name()} avatar={field("avatar") || null} size={44} />
      <div class="min-w-0">
        <p class="fc-profile-name truncate">{name()}</p>
        <Show when={field("zuvi_id")}>
          <p class="truncate text-xs text-muted">Zuvi ID: {field("zuvi_id")}</p>
        </Show>
      </div>
    </header>
  );
}

function DeviceEntry(props: { controller: FriendsController; device: FriendDevice }) {
  const c = props.controller;
  const s = c.sharing;
  const t = (key: FriendTextKey, values?: Record<string, string>) => friendText(currentLanguage(), key, values);
  const shares = () => activeShares(props.device);
  const mayShare = () => props.device.canShare !== false && !props.device.revoked;
  return (
    <li class="fc-device" data-device-id={props.device.deviceId}>
      <DeviceAvatar mode={c.deviceConnection(c.account() ?? "", props.device.deviceId)} />
      <div class="min-w-0 flex-1">
        <p class="flex items-center gap-2">
          <span class="fc-title truncate">{c.deviceLabel(props.device)}</span>
          <Show when={props.device.local}>
            <span class="fc-tag">{t("local")}</span>
          </Show>
        </p>
        <Show when={!props.device.revoked} fallback={<p class="fc-device-state text-xs text-muted">{t("revokedDevice")}</p>}>
          <Show when={shares().length > 0} fallback={<p class="fc-device-state text-xs text-muted">{t("ownOnly")}</p>}>
            <ul class="fc-device-shares">
              <For each={shares()}>
                {(share) => (
                  <li class="fc-device-state text-xs text-muted">
                    {t("sharedWith", { name: c.personName(share.peer) })} · {s.shareExpiry(share.validUntil)}
                    <Show when={share.id ?? share.shareId}>
                      {(id) => (
                        <button type="button" class="fc-link ml-2" onClick={() => void s.revoke(id(), share.revision ?? null)}>
                          {t("revokeShare")}
                        </button>
                      )}
                    </Show>
                  </li>
                )}
              </For>
            </ul>
          </Show>
        </Show>
      </div>
      <div class="fc-device-actions">
        <Show when={mayShare()}>
          <button type="button" class="fc-button" onClick={() => s.openShareDialog(props.device.deviceId)}>
            {t(shares().length > 0 ? "manageShare" : "share")}
          </button>
        </Show>
        <Show when={!props.device.revoked}>
          <button type="button" class="fc-button" onClick={() => s.openRename(props.device)}>
            {t("renameDevice")}
          </button>
        </Show>
      </div>
    </li>
  );
}

export function MeView(props: { controller: FriendsController }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const guard = useAuthGuard();
  // Not ready once a load has ended without it; it stays shown through a retry's own loading so
  // the retry button does not vanish under the pointer.
  const notReady = createMemo<boolean>((shown) => !c.ready() && (shown || !c.loading()), false);

  return (
    <section class="fc-me" aria-label={t("me")}>
      <Profile controller={c} />
      <Show when={notReady()}>
        <div class="fc-setup" role="alert">
          <p>{t("setupFailed")}</p>
          <div class="fc-card-actions">
            <button type="button" class="fc-button fc-button-primary" onClick={() => void c.refresh(true, true)}>
              {t("retry")}
            </button>
          </div>
        </div>
      </Show>
      <Show when={c.error() === "recoveryRelogin" && guard}>
        {(host) => (
          <div class="fc-setup">
            <button type="button" class="fc-button fc-button-primary" onClick={() => host().reauthenticate(t("recoveryRelogin"))}>
              {t("relogin")}
            </button>
          </div>
        )}
      </Show>
      <section class="fc-me-section">
        <h3 class="fc-group-title">{t("myDevices")}</h3>
        <Show when={c.ownDevices().length > 0} fallback={<p class="text-xs text-muted">{t(c.loading() ? "loadingDevices" : "empty")}</p>}>
          <ul class="fc-devices">
            <For each={c.ownDevices()}>{(device) => <DeviceEntry controller={c} device={device} />}</For>
          </ul>
        </Show>
        <button
          type="button"
          class="fc-button mt-2"
          onClick={() => {
            c.setViewAs(c.state.viewAs === "device" ? "me" : "device");
            c.select(null);
          }}
        >
          {t("switchIdentity")}
        </button>
      </section>
      <ReceptionInstructions controller={c} />
      <StoragePanel />
      <div class="fc-me-section">
        <button type="button" class="fc-button" onClick={() => void c.copyDiagnostics()}>
          {t("copyDiagnostics")}
        </button>
      </div>
    </section>
  );
}
