// The card of an incoming friend request at the top of the requester's thread: accept or ignore.
import { currentLanguage } from "../../foundation/i18n";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";
import type { FriendRequestItem } from "../workspace/records";

export function FriendRequestCard(props: { controller: FriendsController; request: FriendRequestItem }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  return (
    <div class="fc-card fc-friend-request" data-request-id={props.request.id}>
      <p class="fc-card-title">{t("friendRequestTitle")}</p>
      <p class="fc-card-desc">
        {c.personName(props.request.requesterId)} · {t("friendRequestSubtitle")}
      </p>
      <div class="fc-card-actions">
        <button type="button" class="fc-button" disabled={c.actionBusy()} onClick={() => void c.respond(props.request.id, false)}>
          {t("ignoreRequest")}
        </button>
        <button type="button" class="fc-button fc-button-primary" disabled={c.actionBusy()} onClick={() => void c.respond(props.request.id, true)}>
          {t("confirmAddFriend")}
        </button>
      </div>
    </div>
  );
}
