// A "task" call: how many subagents it spawned, their calls and tokens, and a card per subagent.
import { createMemo, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { subagentCardSeam } from "../seams/conversationSeams";
import { SeamView } from "../seams/seam";
import { spawnedSubagents } from "./rowChoice";
import { formatTokens } from "./rowParts";
import { StatusMark } from "./StatusMark";
import { ToolIcon } from "./ToolIcon";
import type { ToolRowStore } from "./toolStore";

const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function TaskToolRow(props: { store: ToolRowStore; toolCallId: string }): JSX.Element {
  const record = () => props.store.useTool(props.toolCallId);
  const spawned = createMemo(() => spawnedSubagents(props.toolCallId, props.store.subagentList()));
  const calls = () => spawned().reduce((sum, subagent) => sum + num(subagent.toolCount), 0);
  const tokens = () => spawned().reduce((sum, subagent) => sum + (num(subagent.contextTokens) || num(subagent.tokens)), 0);
  return (
    <div class="tovu-task-row flex flex-col gap-2" data-tool-call={props.toolCallId} data-tool="task">
      <div class="flex items-center gap-2 text-sm">
        <ToolIcon tool="task" class="text-muted" />
        <span class="font-medium">{translate("session.taskSpawn", { count: Math.max(1, spawned().length) })}</span>
        <span class="text-xs text-muted" title={tokens() > 0 ? translate("session.subagent.contextTip") : undefined} data-task-totals>
          {translate("session.taskTotals", { calls: calls(), tokens: formatTokens(tokens()) })}
        </span>
        <span class="flex-1" />
        <StatusMark status={record()?.status} />
      </div>
      <Show when={spawned().length > 0}>
        <div class="flex flex-col gap-1.5 pl-5">
          <For each={spawned()}>
            {(subagent) => <SeamView seam={subagentCardSeam} props={{ subagentId: subagent.subagentId, store: props.store, variant: "inline" }} />}
          </For>
        </div>
      </Show>
    </div>
  );
}
