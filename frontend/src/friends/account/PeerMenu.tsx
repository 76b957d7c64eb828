// The "more" menu beside a friend: remark, delete and block, each one friends command.
import { MoreHorizontal } from "lucide-solid";
import { createSignal, Match, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { ConfirmDialog } from "../../foundation/ui/ConfirmDialog";
import { Popover } from "../../foundation/ui/Popover";
import { PromptDialog } from "../../foundation/ui/PromptDialog";
import { showToast } from "../../foundation/ui/toast";
import { friendCommand } from "../bridge";

export interface PeerMenuProps {
  userId: string;
  displayName: string;
  remark?: string;
  showDelete?: boolean;
  onChanged?: () => void;
}

type Ask = "remark" | "delete" | "block" | null;

export function PeerMenu(props: PeerMenuProps): JSX.Element {
  const [ask, setAsk] = createSignal<Ask>(null);
  const run = (operation: "remark" | "remove" | "block", params: Record<string, string>) =>
    friendCommand(operation, params).then(
      () => props.onChanged?.(),
      (error: unknown) => showToast(error instanceof Error ? error.message : String(error), "error"),
    );
  const name = () => props.displayName;
  const item = "block w-full rounded px-2 py-1.5 text-left text-xs hover:bg-panel";
  return (
    <>
      <Popover
        placement="auto"
        panelClass="w-40 p-1"
        trigger={(_open, toggle) => (
          <button type="button" class="grid h-7 w-7 place-items-center rounded text-muted hover:bg-panel hover:text-fg" data-peer-menu={props.userId} title={translate("messages.peerMenu.more")} aria-label={translate("messages.peerMenu.more")} onClick={toggle}>
            <MoreHorizontal size={15} aria-hidden="true" />
          </button>
        )}
      >
        {(close) => (
          <div role="menu">
            <button type="button" role="menuitem" class={item} onClick={() => (close(), setAsk("remark"))}>
              {translate("messages.peerMenu.remark")}
            </button>
            <Show when={props.showDelete}>
              <button type="button" role="menuitem" class={item} onClick={() => (close(), setAsk("delete"))}>
                {translate("messages.peerMenu.deleteFriend")}
              </button>
            </Show>
            <button type="button" role="menuitem" class={`${item} text-danger`} onClick={() => (close(), setAsk("block"))}>
              {translate("messages.peerMenu.block")}
            </button>
          </div>
        )}
      </Popover>
      <Switch>
        <Match when={ask() === "remark"}>
          <PromptDialog
            title={translate("messages.peerMenu.remarkTitle", { name: name() })}
            initial={props.remark ?? ""}
            allowEmpty
            onSubmit={(text) => void run("remark", { peer: props.userId, name: text.trim() })}
            onClose={() => setAsk(null)}
          />
        </Match>
        <Match when={ask() === "delete"}>
          <ConfirmDialog
            title={translate("messages.peerMenu.deleteFriend")}
            message={translate("messages.peerMenu.deleteFriendConfirm", { name: name() })}
            confirmLabel={translate("messages.peerMenu.deleteFriend")}
            onConfirm={() => void run("remove", { peer: props.userId })}
            onClose={() => setAsk(null)}
          />
        </Match>
        <Match when={ask() === "block"}>
          <ConfirmDialog
            title={translate("messages.peerMenu.block")}
            message={translate("messages.peerMenu.blockConfirm", { name: name() })}
            confirmLabel={translate("messages.peerMenu.block")}
            onConfirm={() => void run("block", { peer: props.userId })}
            onClose={() => setAsk(null)}
          />
        </Match>
      </Switch>
    </>
  );
}
