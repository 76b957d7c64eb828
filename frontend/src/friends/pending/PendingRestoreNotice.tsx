// The notice shown while some stored pending sends cannot be opened: retry the restore, or, after
// a confirmation, delete exactly the records that do not open under the daemon's current key.
// Without this way out such records would stay forever and fill the store's quota.
import { createSignal, Show, type JSX } from "solid-js";
import { currentLanguage, translate } from "../../foundation/i18n";
import { Button, ConfirmDialog, showToast } from "../../foundation/ui";
import { friendErrorTextKey, friendText } from "../texts";
import { discardUnreadablePendingSends, pendingStorageError, restoreFriendSends } from "./restore";

export function PendingRestoreNotice(): JSX.Element {
  const [confirming, setConfirming] = createSignal(false);
  const [busy, setBusy] = createSignal(false);

  const run = async (work: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      showToast(friendText(currentLanguage(), friendErrorTextKey(error)), "error");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Show when={pendingStorageError() === "pendingRestoreFailed"}>
      <div class="flex flex-wrap items-center gap-2 rounded-[var(--ma-radius)] border border-danger/40 px-3 py-2 text-xs text-fg" role="alert" data-pending-restore-failed="">
        <span class="min-w-0 flex-1">{friendText(currentLanguage(), "pendingRestoreFailed")}</span>
        <Button variant="secondary" disabled={busy()} onClick={() => void run(() => restoreFriendSends(true))}>
          {friendText(currentLanguage(), "retry")}
        </Button>
        <Button variant="ghost" disabled={busy()} data-discard-unreadable="" onClick={() => setConfirming(true)}>
          {translate("friends.pending.discardUnreadable")}
        </Button>
      </div>
      <Show when={confirming()}>
        <ConfirmDialog
          title={translate("friends.pending.discardUnreadable")}
          message={translate("friends.pending.discardUnreadableConfirm")}
          confirmLabel={translate("common.delete")}
          onConfirm={() => void run(() => discardUnreadablePendingSends())}
          onClose={() => setConfirming(false)}
        />
      </Show>
    </Show>
  );
}
