// A "todo" call in the transcript: what changed in the list (or where the list stands), and on
// request the item being worked on next.
import { Show, type JSX } from "solid-js";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import { translate } from "../../foundation/i18n/translate";
import { Chevron } from "./rowParts";
import { StatusMark } from "./StatusMark";
import { ToolIcon } from "./ToolIcon";
import { deltaWithoutStart, startedInDelta, todoItems } from "./todoItems";
import type { ToolRowStore } from "./toolStore";

export interface TodoToolRowProps {
  store: ToolRowStore;
  toolCallId: string;
  rowId: string;
  todoSnapshot?: unknown;
  todoDelta?: string;
  /** The last todo row: where the session's list stands (its progress and current item). */
  todoSummary?: TodoSummary;
  onToggle?: () => void;
}

export interface TodoSummary {
  done: number;
  total: number;
  /** The item in progress, else the last completed one. */
  current?: string;
}

export function TodoToolRow(props: TodoToolRowProps): JSX.Element {
  const record = () => props.store.useTool(props.toolCallId);
  const items = () => todoItems(props.todoSummary ? props.store.todos() : props.todoSnapshot);
  const key = () => `tool:${props.rowId}`;
  const open = () => props.store.todoMarkerExpanded(key());
  const line = () => {
    if (props.todoSummary) return `${props.todoSummary.done}/${props.todoSummary.total} ${props.todoSummary.current ?? ""}`.trim();
    if (props.todoDelta) return deltaWithoutStart(props.todoDelta);
    return record()?.title || translate("session.todo.toolLine");
  };
  const next = () => (props.todoDelta ? startedInDelta(props.todoDelta) : null) ?? items().find((item) => item.status === "in_progress")?.content ?? "";
  return (
    <div class="tovu-todo-row flex flex-col gap-1 text-xs" data-tool-call={props.toolCallId} data-tool="todo">
      <button type="button" class="flex min-w-0 items-center gap-2 text-left" aria-expanded={open()} onClick={() => {
        props.onToggle?.();
        props.store.toggleTodoMarker(key());
      }}>
        <ToolIcon tool="todo" size={12} class="text-muted" />
        <span class="min-w-0 truncate" data-todo-line>{line()}</span>
        <StatusMark status={record()?.status} />
        <Chevron open={open()} />
      </button>
      <Show when={open() && next()}>
        <div class="flex items-center gap-1.5 pl-5 text-muted" data-todo-next>
          <LoaderCircle size={12} class="animate-spin" />
          {next()}
        </div>
      </Show>
    </div>
  );
}
