// The todo panel: a progress bar and the items by phase; a finished phase starts folded.
import Check from "lucide-solid/icons/check";
import ChevronRight from "lucide-solid/icons/chevron-right";
import { createSignal, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n";
import type { SessionRuntimeStore } from "../session";
import { todoGroups, todoItems, type TodoGroup } from "./dockModel";

function Group(props: { group: TodoGroup; store: SessionRuntimeStore }): JSX.Element {
  const [open, setOpen] = createSignal(props.group.done < props.group.items.length);
  return (
    <div class="flex flex-col">
      <Show when={props.group.phase !== null}>
        <button type="button" class="flex items-center gap-1 px-1 py-1 text-left font-medium text-muted hover:text-fg" aria-expanded={open()} onClick={() => setOpen(!open())}>
          <ChevronRight size={12} class={open() ? "rotate-90" : ""} />
          <span class="flex-1 truncate">{props.group.phase}</span>
          <span class="tabular-nums">{props.group.done}/{props.group.items.length}</span>
        </button>
      </Show>
      <Show when={props.group.phase === null || open()}>
        <For each={props.group.items}>
          {(item) => (
            <button
              type="button"
              class="flex items-start gap-2 rounded-md px-1 py-1 text-left hover:bg-panel-2"
              data-todo-item={item.id}
              onClick={() => void props.store.toggleTodo(item.id).catch(() => {})}
            >
              <span class={`mt-0.5 flex h-3.5 w-3.5 shrink-0 items-center justify-center rounded border ${item.done ? "border-success bg-success/20 text-success" : "border-muted/60"}`}>
                <Show when={item.done}><Check size={10} /></Show>
              </span>
              <span class={item.done ? "text-muted line-through" : ""}>{item.content}</span>
            </button>
          )}
        </For>
      </Show>
    </div>
  );
}

export function TodoPanel(props: { store: SessionRuntimeStore }): JSX.Element {
  const items = () => todoItems(props.store.todos());
  const done = () => items().filter((item) => item.done).length;
  return (
    <div class="flex flex-col gap-1 text-xs" data-testid="todo-panel">
      <div class="px-1 py-0.5 font-medium">{translate("session.dock.todoTitle")}</div>
      <Show when={items().length > 0} fallback={<p class="px-1 py-2 text-muted">{translate("session.todo.empty")}</p>}>
        <div class="mx-1 mb-1 h-1 overflow-hidden rounded-full bg-panel-2">
          <div class="h-full bg-success" style={{ width: `${(done() / items().length) * 100}%` }} />
        </div>
        <For each={todoGroups(items())}>{(group) => <Group group={group} store={props.store} />}</For>
      </Show>
    </div>
  );
}
