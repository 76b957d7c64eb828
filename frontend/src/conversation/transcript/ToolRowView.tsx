// A tool row of the message list: the tool cards (see ../tools) with what the row model worked
// out for the call (todo deltas and summaries, attached background jobs).
import type { JSX } from "solid-js";
import { ToolRow } from "../tools";
import { useTranscriptList } from "./listContext";
import type { ToolRow as ToolRowModel } from "./rowTypes";

export interface ToolRowProps {
  row: ToolRowModel;
  /** Shown inside a group row (closed by default there) or an image group's call details. */
  grouped?: boolean;
}

export function ToolRowView(props: ToolRowProps): JSX.Element {
  const { store, noteToggle } = useTranscriptList();
  return (
    <ToolRow
      store={store}
      toolCallId={props.row.toolCallId}
      rowId={props.row.id}
      grouped={props.grouped}
      todoSnapshot={props.row.todoSnapshot}
      todoDelta={props.row.todoDelta}
      todoSummary={props.row.todoSummary}
      backgroundNotices={props.row.backgroundNotices}
      onToggle={noteToggle}
    />
  );
}
