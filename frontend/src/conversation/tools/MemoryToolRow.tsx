// Memory tools in one line (icon, title and the first line of what they returned); a skill
// change as a chip.
import { Show, type JSX } from "solid-js";
import { StatusMark } from "./StatusMark";
import { ToolIcon } from "./ToolIcon";
import { resultText } from "./resultText";
import type { ToolRowStore } from "./toolStore";
import { cut } from "./toolValues";

export function MemoryToolRow(props: { store: ToolRowStore; toolCallId: string }): JSX.Element {
  const record = () => props.store.useTool(props.toolCallId);
  const title = () => record()?.title || record()?.tool || "";
  const firstLine = () => {
    const call = record();
    if (!call) return "";
    return cut(resultText(call).split("\n").find((line) => line.trim() !== "")?.trim() ?? "", 90);
  };
  return (
    <Show when={record()}>
      {(call) => (
        <Show
          when={call().tool !== "manage_skill"}
          fallback={
            <span class="tovu-tool-chip inline-flex items-center gap-1.5 rounded-full bg-panel-2 px-2.5 py-0.5 text-xs" data-tool-call={props.toolCallId} data-tool={call().tool}>
              <ToolIcon tool={call().tool} size={12} class="text-muted" />{title()}<StatusMark status={call().status} />
            </span>
          }
        >
          <div class="tovu-memory-row flex min-w-0 items-center gap-2 text-xs" data-tool-call={props.toolCallId} data-tool={call().tool}>
            <ToolIcon tool={call().tool} size={12} class="text-muted" />
            <span class="shrink-0 font-medium">{title()}</span>
            <Show when={firstLine()}><span class="min-w-0 truncate text-muted">{` · ${firstLine()}`}</span></Show>
            <StatusMark status={call().status} />
          </div>
        </Show>
      )}
    </Show>
  );
}

/** A checkpoint or rewind call: a chip with its title. */
export function CheckpointChip(props: { store: ToolRowStore; toolCallId: string }): JSX.Element {
  const record = () => props.store.useTool(props.toolCallId);
  return (
    <span class="tovu-tool-chip inline-flex items-center gap-1.5 rounded-full bg-panel-2 px-2.5 py-0.5 text-xs" data-tool-call={props.toolCallId} data-tool={record()?.tool}>
      <ToolIcon tool={record()?.tool} size={12} class="text-muted" />
      {record()?.title || record()?.tool}
      <StatusMark status={record()?.status} />
    </span>
  );
}
