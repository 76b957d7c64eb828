// The interim face of a tool row: one line with the tool's icon, its label and its status. The
// tool cards replace `ToolRowView` in place; they take the same props.
import { Show, type JSX } from "solid-js";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import Check from "lucide-solid/icons/check";
import X from "lucide-solid/icons/x";
import { useTranscriptList } from "./listContext";
import type { ToolRow } from "./rowTypes";
import { ToolIcon } from "./toolIcons";

export interface ToolRowProps {
  row: ToolRow;
  /** Shown inside a group row (closed by default there) or an image group's call details. */
  grouped?: boolean;
}

export function ToolRowPlaceholder(props: ToolRowProps): JSX.Element {
  const { store } = useTranscriptList();
  const record = () => store.useTool(props.row.toolCallId);
  const label = () => record()?.title || record()?.tool || props.row.toolCallId;
  const status = () => record()?.status;
  const detail = () => props.row.todoDelta ?? (props.row.todoSummary ? `${props.row.todoSummary.done}/${props.row.todoSummary.total}` : "");
  return (
    <div
      class="tovu-tool-row flex min-w-0 items-center gap-2 rounded-md px-2 py-1 text-sm text-fg"
      classList={{ "bg-panel-2": !props.grouped }}
      data-tool-row={props.row.toolCallId}
      data-status={status() ?? "unknown"}
    >
      <ToolIcon name={record()?.tool} class="h-3.5 w-3.5 shrink-0 text-muted" />
      <span class="min-w-0 truncate">{label()}</span>
      <Show when={detail()}><span class="min-w-0 truncate text-xs text-muted">{detail()}</span></Show>
      <span class="ml-auto shrink-0">
        <Show when={status() === "running"} fallback={
          <Show when={status() === "error"} fallback={<Check class="h-3.5 w-3.5 text-success" aria-hidden="true" />}>
            <X class="h-3.5 w-3.5 text-danger" aria-hidden="true" />
          </Show>
        }>
          <LoaderCircle class="h-3.5 w-3.5 animate-spin text-muted" aria-hidden="true" />
        </Show>
      </span>
    </div>
  );
}

/** The view a tool row is drawn with. */
export const ToolRowView = ToolRowPlaceholder;
