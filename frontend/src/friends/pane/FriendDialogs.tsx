// The workspace's small dialogs: the remark prompt and the remove-friend confirmation of the
// context menus, and the device rename dialog of the "me" view.
import { createSignal, Match, Switch } from "solid-js";
import { currentLanguage } from "../../foundation/i18n";
import { ConfirmDialog, ModalDialog, PromptDialog } from "../../foundation/ui";
import { friendText, type FriendTextKey } from "../texts";
import type { FriendsController } from "../workspace/friendsController";

type OpenDialog = { kind: "remark"; peer: string; name: string; remark: string } | { kind: "delete"; peer: string; name: string };

export function createFriendDialogs(controller: FriendsController) {
  const [open, setOpen] = createSignal<OpenDialog | null>(null);
  const t = (key: FriendTextKey, values?: Record<string, string>) => friendText(currentLanguage(), key, values);
  const close = () => setOpen(null);

  function Host() {
    return (
      <Switch>
        <Match when={open()?.kind === "remark" && (open() as Extract<OpenDialog, { kind: "remark" }>)}>
          {(dialog) => (
            <PromptDialog
              title={`${t("remarkPrompt")} · ${dialog().name}`}
              initial={dialog().remark}
              allowEmpty
              onSubmit={(name) => void controller.remarkFriend(dialog().peer, name)}
              onClose={close}
            />
          )}
        </Match>
        <Match when={open()?.kind === "delete" && open()}>
          {(dialog) => (
            <ConfirmDialog
              title={t("deleteFriendMenu")}
              message={t("deleteFriendConfirm", { name: dialog().name })}
              confirmLabel={t("deleteFriendMenu")}
              onConfirm={() => void controller.removeFriend(dialog().peer)}
              onClose={close}
            />
          )}
        </Match>
      </Switch>
    );
  }

  return {
    remark: (peer: string, name: string, remark: string) => setOpen({ kind: "remark", peer, name, remark }),
    confirmDelete: (peer: string, name: string) => setOpen({ kind: "delete", peer, name }),
    Host,
  };
}

export type FriendDialogs = ReturnType<typeof createFriendDialogs>;

/** The "me" view's rename dialog: edits the device's alias; the name rule is checked on submit. */
export function RenameDialog(props: { controller: FriendsController }) {
  const s = props.controller.sharing;
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  let input: HTMLInputElement | undefined;
  const submit = (event: Event) => {
    event.preventDefault();
    void s.renameDevice();
  };
  return (
    <ModalDialog label={t("renameDevice")} onClose={() => s.closeRename()} initialFocus={() => input} restoreFocus>
      <form class="fc-rename flex flex-col gap-3" onSubmit={submit}>
        <h2 class="text-sm font-medium">{t("renameDevice")}</h2>
        <label class="fc-field">
          <span>{t("deviceAlias")}</span>
          <input
            ref={input}
            class="fc-input"
            value={s.renameState()?.alias ?? ""}
            maxLength={64}
            onInput={(event) => s.setRenameAlias(event.currentTarget.value)}
          />
        </label>
        <div class="flex justify-end gap-2">
          <button type="button" class="fc-button" onClick={() => s.closeRename()}>
            {t("cancel")}
          </button>
          <button type="submit" class="fc-button fc-button-primary">
            {t("confirm")}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
