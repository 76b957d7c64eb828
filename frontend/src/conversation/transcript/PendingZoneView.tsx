// The pending zone below the transcript: messages on their way (awaiting confirmation when the
// engine's acceptance is unknown), then the held and queued ones with their status line and a
// two-click withdraw.
import { createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import type { SessionMessage } from "../session/records";
import { useTranscriptList } from "./listContext";
import { UserBubble } from "./UserRowView";
import { isRecord } from "../session/engineEvent";


function Withdraw(props: { message: SessionMessage; kind: "engine" | "local" }): JSX.Element {
  const { store } = useTranscriptList();
  const [armed, setArmed] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  const [busy, setBusy] = createSignal(false);
  const click = async () => {
    if (busy()) return;
    if (!armed()) return void setArmed(true);
    setArmed(false);
    setError(null);
    if (props.kind === "local") return store.removeQueued(props.message.id);
    setBusy(true);
    try {
      const answer = await store.recallQueued(props.message.id);
      if (isRecord(answer) && (answer.recalled === false || answer.ok === false)) setError(translate("session.pending.withdrawFailed"));
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : translate("session.pending.withdrawFailed"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <button type="button" class="rounded px-1.5 text-xs text-accent hover:bg-panel-2 disabled:opacity-50" disabled={busy()} onClick={() => void click()} data-withdraw>
        {translate(armed() ? "session.pending.withdrawConfirm" : "session.pending.withdraw")}
      </button>
      <Show when={error()}><span class="text-xs text-danger" data-withdraw-error>{error()}</span></Show>
    </>
  );
}

function statusLine(store: ReturnType<typeof useTranscriptList>["store"], message: SessionMessage): string {
  if (store.stopEpisode()?.phase === "paused" || message.heldQueue) return translate("session.pending.paused");
  if (message.steering) return translate("session.pending.steering");
  return translate("session.pending.queued");
}

export function PendingZoneView(): JSX.Element {
  const { store } = useTranscriptList();
  return (
    <div class="tovu-pending-zone flex flex-col gap-2" data-pending-zone>
      <For each={store.pendingZoneUsers()}>
        {(message) => (
          <div class="flex flex-col gap-1" data-pending-message={message.id}>
            <UserBubble message={message} />
            <Show when={message.acceptanceUnknown}>
              <div class="text-right text-xs text-muted">{translate("session.waitingConfirmation")}</div>
            </Show>
          </div>
        )}
      </For>
      <For each={store.heldZoneUsers()}>
        {(message) => {
          const kind = () => store.queuedKindOf(message.id);
          return (
            <div class="flex flex-col gap-1" data-queued-message={message.id}>
              <UserBubble message={message} />
              <div class="flex items-center justify-end gap-2 text-xs text-muted">
                <span>{statusLine(store, message)}</span>
                <Show when={kind() === "engine" || kind() === "local"}><Withdraw message={message} kind={kind() as "engine" | "local"} /></Show>
              </div>
            </div>
          );
        }}
      </For>
    </div>
  );
}
