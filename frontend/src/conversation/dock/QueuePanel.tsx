// The queue panel: held prompts and the engine's queued ones, with insert, a two-click remove
// (the second click within 3 s) and "resume all" for the engine's follow-ups.
import ArrowUpToLine from "lucide-solid/icons/arrow-up-to-line";
import Trash from "lucide-solid/icons/trash";
import { createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import type { SessionRuntimeStore } from "../session";
import type { EngineQueueItem, HeldQueueItem } from "../session/records";
import { messageOf } from "../sessionPage/headerActions";
import { queueStatusKey } from "./dockModel";

export const REMOVE_CONFIRM_MS = 3_000;

type QueueItem = HeldQueueItem | EngineQueueItem;
const isHeld = (item: QueueItem): item is HeldQueueItem => (item as HeldQueueItem).held === true;

/** The queued prompts, held ones first (read so that the panel follows the pending lists). */
export function queuedItems(store: SessionRuntimeStore): QueueItem[] {
  store.pendingUsersList();
  return store.queuedPrompts();
}

export function QueuePanel(props: { store: SessionRuntimeStore }): JSX.Element {
  const items = () => queuedItems(props.store);
  const engineCount = () => props.store.queue().followUp + props.store.queue().steering;
  const listedEngine = () => items().filter((item) => !isHeld(item)).length;
  const [armed, setArmed] = createSignal<string | null>(null);
  let disarm: ReturnType<typeof setTimeout> | undefined;
  onCleanup(() => clearTimeout(disarm));

  const remove = (item: QueueItem) => {
    if (armed() !== item.id) {
      setArmed(item.id);
      clearTimeout(disarm);
      disarm = setTimeout(() => setArmed(null), REMOVE_CONFIRM_MS);
      return;
    }
    clearTimeout(disarm);
    setArmed(null);
    if (isHeld(item)) props.store.removeQueued(item.id);
    else
      void props.store
        .recallQueued(item.id)
        .catch((error) => showToast(`${translate("session.queue.recallFailed")}：${messageOf(error)}`, "error"));
  };
  const insert = (item: HeldQueueItem) =>
    void props.store.insertQueued(item.id).catch((error) => showToast(`${translate("session.queue.insertFailed")}：${messageOf(error)}`, "error"));

  return (
    <div class="flex flex-col gap-1 text-xs" data-testid="queue-panel">
      <div class="flex items-center justify-between px-1 py-0.5">
        <span class="font-medium">{translate("session.dock.queueTitle")}</span>
        <Show when={props.store.queue().followUp > 0}>
          <button type="button" class="rounded px-2 py-0.5 text-accent hover:bg-panel-2" onClick={() => void props.store.drainEngineQueued()}>
            {translate("session.queue.drainNow")}
          </button>
        </Show>
      </div>
      <Show
        when={items().length > 0}
        fallback={
          <p class="px-1 py-2 text-muted">
            {engineCount() > 0 ? translate("session.queue.engineCount", { count: engineCount() }) : translate("session.queue.empty")}
          </p>
        }
      >
        <For each={items()}>
          {(item) => (
            <div class="flex items-start gap-2 rounded-md px-1 py-1 hover:bg-panel-2" data-queue-item={item.id}>
              <div class="min-w-0 flex-1">
                <div class="line-clamp-2 whitespace-pre-wrap break-words">{item.text}</div>
                <div class="mt-0.5 text-[11px] text-muted">{translate(queueStatusKey(item, props.store.busy()))}</div>
              </div>
              <Show when={isHeld(item)}>
                <button
                  type="button"
                  class="rounded p-1 text-muted hover:bg-elevated hover:text-fg"
                  title={translate("session.queue.insertTip")}
                  aria-label={translate("session.queue.insertTip")}
                  data-action="insert"
                  onClick={() => insert(item as HeldQueueItem)}
                >
                  <ArrowUpToLine size={13} />
                </button>
              </Show>
              <button
                type="button"
                class={`rounded p-1 hover:bg-elevated ${armed() === item.id ? "text-danger" : "text-muted hover:text-fg"}`}
                title={armed() === item.id ? translate("session.queue.removeConfirm") : translate(isHeld(item) ? "session.queue.removeTip" : "session.queue.recallTip")}
                aria-label={translate(isHeld(item) ? "session.queue.removeTip" : "session.queue.recallTip")}
                data-action="remove"
                data-armed={armed() === item.id ? "" : undefined}
                onClick={() => remove(item)}
              >
                <Show when={armed() === item.id} fallback={<Trash size={13} />}>
                  <span class="text-[11px]">{translate("session.queue.removeConfirm")}</span>
                </Show>
              </button>
            </div>
          )}
        </For>
        <Show when={engineCount() > listedEngine()}>
          <p class="px-1 py-1 text-muted">{translate("session.queue.engineCount", { count: engineCount() - listedEngine() })}</p>
        </Show>
      </Show>
    </div>
  );
}
