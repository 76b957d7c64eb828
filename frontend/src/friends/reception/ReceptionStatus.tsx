// The page of a session this device's agent runs for a friend: what the reception did with the
// friend's requests. Loads when shown, on every friends change and on an owner change (cleared
// first); one load at a time, a load asked for meanwhile runs once after it. A failed load keeps
// what was shown and offers a retry.
import { createEffect, createSignal, For, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { onOwnerChange, ownerGeneration } from "../../foundation/engine/owner";
import { translate } from "../../foundation/i18n";
import { friendReception } from "../bridge/entryPoints";
import { subscribeFriendChanges } from "../changes";
import { EMPTY_RECEPTION_VIEW, readReceptionView, receptionPhaseText, receptionTime, type ReceptionViewAnswer } from "./receptionView";

export function ReceptionStatus(props: { sessionId: string }): JSX.Element {
  const [view, setView] = createSignal<ReceptionViewAnswer>(EMPTY_RECEPTION_VIEW);
  const [failed, setFailed] = createSignal(false);
  let running = false;
  let again = false;
  let disposed = false;

  async function loadOnce(): Promise<void> {
    const revision = ownerGeneration();
    const sessionId = props.sessionId;
    try {
      const answer = readReceptionView(await friendReception("view", { sessionId }));
      if (disposed || revision !== ownerGeneration() || sessionId !== props.sessionId) return;
      setView(answer);
      setFailed(false);
    } catch {
      if (disposed || revision !== ownerGeneration() || sessionId !== props.sessionId) return;
      setFailed(true);
    }
  }

  async function load(): Promise<void> {
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      do {
        again = false;
        await loadOnce();
      } while (again && !disposed);
    } finally {
      running = false;
    }
  }

  onMount(() => {
    void load();
    const stopFeed = subscribeFriendChanges(() => void load());
    const stopOwner = onOwnerChange(() => {
      setView(EMPTY_RECEPTION_VIEW);
      setFailed(false);
      void load();
    });
    onCleanup(() => {
      disposed = true;
      stopFeed();
      stopOwner();
    });
  });
  createEffect(
    on(
      () => props.sessionId,
      () => {
        setView(EMPTY_RECEPTION_VIEW);
        void load();
      },
      { defer: true },
    ),
  );

  return (
    <section class="tovu-reception-status flex h-full min-h-0 flex-col gap-3 overflow-y-auto p-4" aria-label={translate("friends.reception.label")} data-reception-status="">
      <div class="text-sm font-medium text-muted">{translate("friends.reception.caption")}</div>
      <For each={view().jobs}>
        {(job) => (
          <div class="text-xs text-muted" data-reception-job="" role="status">
            {receptionPhaseText(job.state)}
          </div>
        )}
      </For>
      <For each={view().items}>
        {(item) => (
          <article class="rounded-[var(--ma-radius)] border border-muted/30 bg-elevated px-3 py-2" data-reception-item="">
            <div class="flex items-baseline gap-2 text-xs text-muted">
              <span class="font-medium text-fg">{receptionPhaseText(item.phase)}</span>
              <time>{receptionTime(item.createdAt)}</time>
            </div>
            <p class="mt-1 whitespace-pre-wrap break-words text-sm text-fg">{item.text || translate("friends.reception.retentionEnded")}</p>
          </article>
        )}
      </For>
      <Show when={failed()}>
        <button type="button" class="self-start text-sm text-accent underline" data-reception-retry="" onClick={() => void load()}>
          {translate("friends.reception.retry")}
        </button>
      </Show>
    </section>
  );
}
