// The notice line (the controller's short-lived notice) and the error line (the mapped text, the
// daemon's code in brackets when there is one, and a retry that runs a forced refresh).
import { Show } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { PendingRestoreNotice } from "../pending/PendingRestoreNotice";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";

export function StatusLines(props: { controller: FriendsController }) {
  const c = props.controller;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  return (
    <>
      <Show when={c.error()}>
        {(key) => (
          <p class="fc-error" role="alert">
            <span>
              {t(key())}
              <Show when={c.errorCode()}> ({c.errorCode()})</Show>
            </span>
            <button type="button" class="fc-link" onClick={() => void c.refresh(true, true)}>
              {t("retry")}
            </button>
          </p>
        )}
      </Show>
      <PendingRestoreNotice />
      <Show when={c.notice()}>
        {(key) => (
          <p class="fc-notice" role="status">
            {t(key())}
          </p>
        )}
      </Show>
    </>
  );
}
