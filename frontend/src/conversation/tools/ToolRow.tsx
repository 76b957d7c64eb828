// The row of one tool part: the right view for the call (see rowChoice.ts).
import { createMemo, Match, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { BackgroundToolRow, type BackgroundNoticeRef } from "./BackgroundToolRow";
import { CheckpointChip, MemoryToolRow } from "./MemoryToolRow";
import { chooseToolRow, spawnedSubagents } from "./rowChoice";
import { TaskToolRow } from "./TaskToolRow";
import { TodoToolRow, type TodoSummary } from "./TodoToolRow";
import { ToolCard } from "./ToolCard";
import { ToolIcon } from "./ToolIcon";
import type { ToolRowStore } from "./toolStore";

export interface ToolRowProps {
  store: ToolRowStore;
  toolCallId: string;
  /** The transcript row's id (the todo row keeps its open state under it). */
  rowId?: string;
  grouped?: boolean;
  todoSnapshot?: unknown;
  todoDelta?: string;
  todoSummary?: TodoSummary;
  backgroundNotices?: readonly BackgroundNoticeRef[];
  /** Told just before the row opens or closes. */
  onToggle?: () => void;
}

/** A call from history whose details the engine did not keep. */
export function HistoryToolRow(): JSX.Element {
  return (
    <div class="tovu-history-tool flex items-center gap-2 text-xs text-muted" title={translate("session.historyToolHint")} data-history-tool>
      <ToolIcon tool={undefined} size={12} />
      {translate("session.historyTool")}
    </div>
  );
}

export function ToolRow(props: ToolRowProps): JSX.Element {
  const kind = createMemo(() => {
    const record = props.store.useTool(props.toolCallId);
    const spawned = record?.tool === "task" ? spawnedSubagents(props.toolCallId, props.store.subagentList()).length : 0;
    return chooseToolRow(record, spawned);
  });
  return (
    <Switch fallback={<ToolCard store={props.store} toolCallId={props.toolCallId} grouped={props.grouped} onToggle={props.onToggle} />}>
      <Match when={kind() === "history"}><HistoryToolRow /></Match>
      <Match when={kind() === "background"}>
        <BackgroundToolRow store={props.store} toolCallId={props.toolCallId} backgroundNotices={props.backgroundNotices} onToggle={props.onToggle} />
      </Match>
      <Match when={kind() === "task"}><TaskToolRow store={props.store} toolCallId={props.toolCallId} /></Match>
      <Match when={kind() === "todo"}>
        <TodoToolRow
          store={props.store}
          toolCallId={props.toolCallId}
          rowId={props.rowId ?? `c_${props.toolCallId}`}
          todoSnapshot={props.todoSnapshot}
          todoDelta={props.todoDelta}
          todoSummary={props.todoSummary}
          onToggle={props.onToggle}
        />
      </Match>
      <Match when={kind() === "chip"}><CheckpointChip store={props.store} toolCallId={props.toolCallId} /></Match>
      <Match when={kind() === "memory"}><MemoryToolRow store={props.store} toolCallId={props.toolCallId} /></Match>
    </Switch>
  );
}
