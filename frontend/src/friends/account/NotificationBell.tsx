// The bell of memory-bank invitations: a badge with their count and a popover to accept or
// decline each one. In the sidebar it shows only while invitations wait.
import { Bell } from "lucide-solid";
import { createSignal, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { agentApi } from "../../foundation/engine/agentApi";
import { translate } from "../../foundation/i18n";
import { Button } from "../../foundation/ui/Button";
import { showToast } from "../../foundation/ui/toast";
import { bankName, forgetInvitation, holdInvitations, invitations, reloadInvitations, type MemoryInvitation } from "./memoryInvitations";
import { UserNameButton } from "./UserCard";

export function NotificationBell(props: { placement: "sidebar" | "titlebar" }): JSX.Element {
  let root: HTMLDivElement | undefined;
  const [open, setOpen] = createSignal(false);
  onMount(() => {
    const release = holdInvitations();
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && setOpen(false);
    const onPress = (event: PointerEvent) => root && !root.contains(event.target as Node) && setOpen(false);
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPress, true);
    onCleanup(() => {
      release();
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPress, true);
    });
  });

  const answer = (invitation: MemoryInvitation, accept: boolean) => {
    forgetInvitation(invitation.id);
    const call = accept ? agentApi.memoryGrantAccept! : agentApi.memoryGrantDecline!;
    void Promise.resolve(call(invitation.id))
      .catch((error: unknown) => showToast(error instanceof Error ? error.message : String(error), "error"))
      .finally(() => void reloadInvitations());
  };
  const role = (invitation: MemoryInvitation) => translate(invitation.role === "write" ? "settings.memory.hs.banks.role.write" : "settings.memory.hs.banks.role.read");

  return (
    <Show when={props.placement !== "sidebar" || invitations().length > 0}>
      <div ref={root} class="relative" data-notification-bell={props.placement}>
        <button type="button" class="relative grid h-8 w-8 place-items-center rounded text-muted hover:bg-panel hover:text-fg" aria-label={translate("notifications.title")} onClick={() => setOpen(!open())}>
          <Bell size={16} aria-hidden="true" />
          <Show when={invitations().length > 0}>
            <span class="absolute -right-0.5 -top-0.5 min-w-4 rounded-full bg-danger px-1 text-[10px] leading-4 text-white">{invitations().length}</span>
          </Show>
        </button>
        <Show when={open()}>
          <div class={`absolute z-50 w-[300px] rounded-lg bg-elevated p-2 shadow-xl ring-1 ring-panel-3 ${props.placement === "sidebar" ? "bottom-full left-0 mb-1" : "right-0 top-full mt-1"}`} role="dialog" aria-label={translate("notifications.title")}>
            <p class="px-1 pb-1 text-xs font-medium">{translate("notifications.title")}</p>
            <Show when={invitations().length > 0} fallback={<p class="p-3 text-center text-xs text-muted">{translate("notifications.empty")}</p>}>
              <For each={invitations()}>
                {(invitation) => (
                  <div class="flex flex-col gap-1.5 rounded p-1.5 text-xs hover:bg-panel" data-invitation={invitation.id}>
                    <p>
                      <UserNameButton userId={invitation.owner} />
                      {translate("notifications.inviteTail", { bank: bankName(invitation), role: role(invitation) })}
                    </p>
                    <div class="flex justify-end gap-1.5">
                      <Button variant="ghost" onClick={() => answer(invitation, false)}>{translate("notifications.decline")}</Button>
                      <Button variant="primary" onClick={() => answer(invitation, true)}>{translate("notifications.accept")}</Button>
                    </div>
                  </div>
                )}
              </For>
            </Show>
          </div>
        </Show>
      </div>
    </Show>
  );
}
