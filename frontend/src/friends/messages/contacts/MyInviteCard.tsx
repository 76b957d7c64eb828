// The user's invitation card: a new invitation's link as a QR code, with copy and revoke.
import { createSignal, Show, type JSX } from "solid-js";
import { copyText } from "../../../foundation/bridge/copyText";
import { Button } from "../../../foundation/ui/Button";
import { showToast } from "../../../foundation/ui/toast";
import { friendCommand } from "../../bridge";
import { friendQrCodeSeam } from "../../seams";
import { messagesPageText } from "../messagesPageTexts";
import { reloadOnOwnerSwitch } from "../ownerSwitch";
import { inviteLinkOf } from "./contactRecords";

const QR_SIZE = 160;

export function MyInviteCard(props: { onChanged(): void }): JSX.Element {
  const [invite, setInvite] = createSignal<{ id: string; link: string } | null>(null);
  const [busy, setBusy] = createSignal(false);
  const [qrFailed, setQrFailed] = createSignal(false);
  const QrCode = friendQrCodeSeam.get();
  // The card is the previous account's invitation: never show it to the next one.
  reloadOnOwnerSwitch(() => setInvite(null));

  const run = async (work: () => Promise<void>) => {
    if (busy()) return;
    setBusy(true);
    try {
      await work();
    } catch {
      showToast(messagesPageText("error"), "error");
    } finally {
      setBusy(false);
    }
  };

  const create = () =>
    run(async () => {
      const answer = (await friendCommand("invite.create")) as { id?: unknown; token?: unknown } | null;
      const id = typeof answer?.id === "string" ? answer.id : "";
      const token = typeof answer?.token === "string" ? answer.token.trim() : "";
      if (!id || !token) throw new Error("invalid_response");
      setQrFailed(false);
      setInvite({ id, link: inviteLinkOf(token) });
      props.onChanged();
    });

  const revoke = (id: string) =>
    run(async () => {
      await friendCommand("invite.revoke", { id });
      setInvite(null);
      props.onChanged();
    });

  const copy = async (link: string) => {
    if ((await copyText(link)) === null) showToast(messagesPageText("error"), "error");
    else showToast(messagesPageText("copied"), "success");
  };

  return (
    <section class="flex flex-col gap-2 rounded-lg p-3 ring-1 ring-panel-3" data-my-invite-card="">
      <h3 class="text-xs font-semibold">{messagesPageText("myCard")}</h3>
      <p class="text-xs text-muted">{messagesPageText("inviteHint")}</p>
      <Show
        when={invite()}
        fallback={
          <Button size="sm" variant="primary" class="self-start" disabled={busy()} onClick={() => void create()}>
            {messagesPageText(busy() ? "preparing" : "createInvite")}
          </Button>
        }
      >
        {(current) => (
          <div class="flex items-start gap-4">
            <div class="shrink-0 rounded bg-white p-1">
              <Show when={!qrFailed()} fallback={<p class="w-[160px] text-xs text-muted">{messagesPageText("error")}</p>}>
                <QrCode text={current().link} size={QR_SIZE} margin={1} onFailure={setQrFailed} />
              </Show>
            </div>
            <div class="flex min-w-0 flex-col gap-2">
              <code class="break-all text-xs text-muted" data-invite-link="">
                {current().link}
              </code>
              <div class="flex gap-2">
                <Button size="sm" onClick={() => void copy(current().link)}>
                  {messagesPageText("copy")}
                </Button>
                <Button size="sm" variant="ghost" disabled={busy()} onClick={() => void revoke(current().id)}>
                  {messagesPageText("revoke")}
                </Button>
              </div>
            </div>
          </div>
        )}
      </Show>
    </section>
  );
}
