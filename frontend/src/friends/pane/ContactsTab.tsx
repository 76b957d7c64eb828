// The sidebar's contacts tab: the user's own devices, then the friends (both filtered by the
// search), paging for more friends, and the add-friend area (an invitation or phone number, or a
// copied invitation link of one's own).
import { createSignal, For, Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import { DeviceAvatar, PersonAvatar } from "./Avatars";
import { deviceMenu, personMenu } from "./conversationMenus";
import type { FriendDialogs } from "./FriendDialogs";
import type { OpenMenu } from "./MessagesTab";

export function ContactsTab(props: { controller: FriendsController; dialogs: FriendDialogs; openMenu: OpenMenu }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const [invite, setInvite] = createSignal("");
  const me = () => c.account() ?? "";
  const ownThread = (deviceId: string) => `device:${me()}:${me()}:${deviceId}`;

  const sendRequest = async (event: Event) => {
    event.preventDefault();
    if (await c.inviteFriend(invite())) setInvite("");
  };

  return (
    <div class="fc-tab-body">
      <Show when={c.filteredOwnDevices().length > 0}>
        <h3 class="fc-group-title">{t("myDevices")}</h3>
        <ul class="fc-list" aria-label={t("myDevices")}>
          <For each={c.filteredOwnDevices()}>
            {(device) => (
              <li>
                <button
                  type="button"
                  class="fc-row fc-contact"
                  data-device-id={device.deviceId}
                  onClick={() => c.select(ownThread(device.deviceId))}
                  onContextMenu={(event) => {
                    event.preventDefault();
                    props.openMenu(event, deviceMenu(c, ownThread(device.deviceId)));
                  }}
                >
                  <DeviceAvatar mode={c.deviceConnection(me(), device.deviceId)} />
                  <span class="fc-title truncate">{c.deviceLabel(device)}</span>
                  <Show when={device.local}>
                    <span class="fc-tag">{t("localDeviceTag")}</span>
                  </Show>
                </button>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <h3 class="fc-group-title">{t("contacts")}</h3>
      <ul class="fc-list" aria-label={t("contacts")}>
        <For each={c.filteredFriends()} fallback={<li class="fc-empty">{t(c.state.search.trim() ? "noResults" : "noFriends")}</li>}>
          {(friend) => (
            <li>
              <button
                type="button"
                class="fc-row fc-contact"
                data-friend-id={friend.userId}
                onClick={() => c.select(`person:${friend.userId}`)}
                onContextMenu={(event) => {
                  event.preventDefault();
                  props.openMenu(event, personMenu(c, props.dialogs, `person:${friend.userId}`));
                }}
              >
                <PersonAvatar name={c.personName(friend.userId)} avatar={friend.avatar} />
                <span class="fc-title truncate">{c.personName(friend.userId)}</span>
              </button>
            </li>
          )}
        </For>
      </ul>
      <Show when={c.hasMoreFriends()}>
        <button type="button" class="fc-more" onClick={() => void c.moreFriends()}>
          {t("moreFriends")}
        </button>
      </Show>
      <form class="fc-add" onSubmit={sendRequest}>
        <label class="fc-field">
          <span>{t("invitation")}</span>
          <input class="fc-input" value={invite()} placeholder={t("inviteHint")} onInput={(event) => setInvite(event.currentTarget.value)} />
        </label>
        <button type="submit" class="fc-button fc-button-primary" disabled={c.actionBusy() || invite().trim() === ""}>
          {t("sendRequest")}
        </button>
        <p class="text-xs text-muted">{t("copyInviteHint")}</p>
        <button type="button" class="fc-button" disabled={c.actionBusy()} onClick={() => void c.copyInvite()}>
          {t("copyInvite")}
        </button>
      </form>
    </div>
  );
}
