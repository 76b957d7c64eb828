// The accounts the user blocked, 20 a page, each of which can be unblocked.
import { createSignal, type JSX } from "solid-js";
import { Button } from "../../../foundation/ui/Button";
import { showToast } from "../../../foundation/ui/toast";
import { friendCommand } from "../../bridge";
import { messagesPageText } from "../messagesPageTexts";
import { CollapsibleSection } from "./CollapsibleSection";
import { readBlocked } from "./contactRecords";
import { createCursorList, readPage } from "./cursorList";
import { PagedList } from "./PagedList";

const PAGE = 20;

export function BlockList(): JSX.Element {
  const [busy, setBusy] = createSignal(false);
  const list = createCursorList((cursor) => friendCommand("blocked.list", { limit: PAGE, ...(cursor ? { cursor } : {}) }).then((answer) => readPage(answer, readBlocked)));

  async function unblock(peer: string) {
    if (busy()) return;
    setBusy(true);
    await friendCommand("unblock", { peer }).catch(() => showToast(messagesPageText("error"), "error"));
    setBusy(false);
    void list.reload();
  }

  return (
    <CollapsibleSection title={messagesPageText("blockedList")} hint={messagesPageText("unblockHint")} onOpen={() => void list.reload()} attrs={{ "data-block-list": "" }}>
      <PagedList list={list} empty="empty">
        {(person) => (
          <div class="flex items-center gap-3" data-blocked={person.userId}>
            <span class="min-w-0 flex-1 truncate text-sm">{person.name}</span>
            <Button size="sm" variant="ghost" disabled={busy()} onClick={() => void unblock(person.userId)}>
              {messagesPageText("unblock")}
            </Button>
          </div>
        )}
      </PagedList>
    </CollapsibleSection>
  );
}
