// The user's invitations, 20 a page: each with its state; an active one can be revoked.
import { createEffect, createSignal, on, type JSX } from "solid-js";
import { Button } from "../../../foundation/ui/Button";
import { showToast } from "../../../foundation/ui/toast";
import { friendCommand } from "../../bridge";
import { currentLanguage } from "../../../foundation/i18n";
import { messagesPageDate } from "../pageDate";
import { inviteState } from "../messageRules";
import { messagesPageText } from "../messagesPageTexts";
import { CollapsibleSection } from "./CollapsibleSection";
import { inviteRevocable, readInvite } from "./contactRecords";
import { createCursorList, readPage } from "./cursorList";
import { PagedList } from "./PagedList";

const PAGE = 20;

export function InviteHistory(props: { changes: () => number }): JSX.Element {
  const [busy, setBusy] = createSignal(false);
  const [opened, setOpened] = createSignal(false);
  const list = createCursorList((cursor) => friendCommand("invite.list", { limit: PAGE, ...(cursor ? { cursor } : {}) }).then((answer) => readPage(answer, readInvite)));
  // A new or revoked invitation card shows here at once when the list is open.
  createEffect(on(props.changes, () => opened() && void list.reload(), { defer: true }));

  async function revoke(id: string) {
    if (busy()) return;
    setBusy(true);
    await friendCommand("invite.revoke", { id }).catch(() => showToast(messagesPageText("error"), "error"));
    setBusy(false);
    void list.reload();
  }

  return (
    <CollapsibleSection title={messagesPageText("inviteHistory")} hint={messagesPageText("revokeHint")} onOpen={() => (setOpened(true), void list.reload())} attrs={{ "data-invite-history": "" }}>
      <PagedList list={list} empty="noInvites">
        {(invite) => (
          <div class="flex items-center gap-3" data-invite={invite.id}>
            <time class="min-w-0 flex-1 truncate text-xs">{messagesPageDate(invite.createdAt, currentLanguage())}</time>
            <span class="text-xs text-muted" data-invite-state={inviteState(invite)}>
              {messagesPageText(inviteState(invite))}
            </span>
            {inviteRevocable(invite) ? (
              <Button size="sm" variant="ghost" disabled={busy()} onClick={() => void revoke(invite.id)}>
                {messagesPageText("revoke")}
              </Button>
            ) : null}
          </div>
        )}
      </PagedList>
    </CollapsibleSection>
  );
}
