// A todo marker: the list's progress, opened to a bar and the items by state; a click on an item
// flips it between done and not done.
import { createMemo, For, Show, type JSX } from "solid-js";
import Check from "lucide-solid/icons/check";
import ListTodo from "lucide-solid/icons/list-todo";
import { translate } from "../../foundation/i18n/translate";
import { Chevron } from "../tools/rowParts";
import { isDone, todoItems, todoProgress, type TodoItem } from "../tools/todoItems";

export interface TodoCardStore {
  todos(): unknown[];
  toggleTodo(id: string): Promise<void>;
  todoMarkerExpanded(key: string): boolean;
  toggleTodoMarker(key: string): void;
}

export interface TodoCardProps {
  store: TodoCardStore;
  markerId: string;
  /** The list the marker carries; the session's list when absent. */
  todos?: unknown;
}

const ORDER = ["in_progress", "pending", "completed"] as const;
const bucket = (item: TodoItem) => (isDone(item) ? "completed" : item.status === "in_progress" ? "in_progress" : "pending");

export function TodoCard(props: TodoCardProps): JSX.Element {
  const items = createMemo(() => todoItems(props.todos ?? props.store.todos()));
  const progress = () => todoProgress(items());
  const open = () => props.store.todoMarkerExpanded(props.markerId);
  const grouped = () => ORDER.map((state) => items().filter((item) => bucket(item) === state)).flat();
  return (
    <div class="tovu-todo-card flex flex-col gap-1.5 rounded-lg border border-panel-3 bg-panel px-3 py-2 text-sm" data-marker={props.markerId}>
      <button type="button" class="flex items-center gap-2 text-left" aria-expanded={open()} onClick={() => props.store.toggleTodoMarker(props.markerId)} title={translate(open() ? "session.todo.collapse" : "session.todo.expand")}>
        <ListTodo size={14} class="text-muted" />
        <span class="font-medium">{translate("session.todo.updated")}</span>
        <span class="text-xs tabular-nums text-muted" data-todo-progress>{`${progress().done}/${progress().total}`}</span>
        <span class="flex-1" />
        <Chevron open={open()} />
      </button>
      <Show when={open()}>
        <Show when={items().length > 0} fallback={<div class="text-xs text-muted">{translate("session.todo.empty")}</div>}>
          <div class="h-1 overflow-hidden rounded bg-panel-3">
            <div class="h-full bg-success" style={{ width: `${progress().total ? (progress().done / progress().total) * 100 : 0}%` }} />
          </div>
          <ul class="flex flex-col gap-0.5 text-xs">
            <For each={grouped()}>
              {(item) => (
                <li>
                  <button
                    type="button"
                    class="flex w-full items-center gap-2 rounded px-1 py-0.5 text-left hover:bg-panel-2"
                    title={translate("session.todo.toggleHint")}
                    disabled={!item.id}
                    onClick={() => item.id && void props.store.toggleTodo(item.id).catch(() => {})}
                  >
                    <Show when={isDone(item)} fallback={<span class={`inline-block h-2 w-2 rounded-full ${item.status === "in_progress" ? "animate-pulse bg-accent" : "border border-muted"}`} />}>
                      <Check size={12} class="text-success" />
                    </Show>
                    <span class={isDone(item) ? "text-muted line-through" : ""}>{item.content}</span>
                    <Show when={!isDone(item)}>
                      <span class="ml-auto text-muted">{translate(item.status === "in_progress" ? "session.todo.inProgress" : "session.todo.pending")}</span>
                    </Show>
                  </button>
                </li>
              )}
            </For>
          </ul>
        </Show>
      </Show>
    </div>
  );
}
