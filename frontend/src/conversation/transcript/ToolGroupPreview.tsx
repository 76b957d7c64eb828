// The sample tool group the display settings preview each style on, drawn by the group row's own
// summary line: a finished thinking step, 24 tools cycling through read, bash, read, edit, grep
// and bash (the last one still running) and a thinking step still running.
import type { JSX } from "solid-js";
import { GroupSummaryLine } from "./GroupRowView";
import type { GroupMemberFacts, ToolGroupStyle } from "./groupSummary";
import type { GroupCounts } from "./rowTypes";
import { toolCategory } from "./toolFacts";

const CYCLE = ["read", "bash", "read", "edit", "grep", "bash"] as const;
const TITLES: Record<(typeof CYCLE)[number], string> = { read: "读取文件", bash: "运行命令", edit: "修改文件", grep: "搜索代码" };
const TOOL_COUNT = 24;

const tools: GroupMemberFacts[] = Array.from({ length: TOOL_COUNT }, (_, index) => {
  const name = CYCLE[index % CYCLE.length]!;
  return { kind: "tool", name, title: `${TITLES[name]} ${index + 1}`, running: index === TOOL_COUNT - 1 };
});

const SAMPLE: GroupMemberFacts[] = [
  { kind: "thinking", name: "thinking", title: "思考：分析上下文", running: false },
  ...tools,
  { kind: "thinking", name: "thinking", title: "思考：检查结果", running: true },
];

const SAMPLE_THINKING = SAMPLE.filter((member) => member.kind === "thinking").length;

const COUNTS = tools.reduce<GroupCounts>(
  (counts, tool) => ({ ...counts, [toolCategory(tool.name)]: counts[toolCategory(tool.name)] + 1 }),
  { read: 0, run: 0, search: 0, edit: 0, checkpoint: 0, other: 0, thinking: SAMPLE_THINKING },
);

const CHANGES = { additions: 12, deletions: 3 };

/** The sample's summary line. A style card is narrower than the transcript, so the counts and
 * file changes wrap below the style's own part instead of squeezing it. */
export function ToolGroupPreview(props: { style: ToolGroupStyle }): JSX.Element {
  return (
    <div class="tovu-group-row flex min-w-0 flex-wrap items-center gap-x-2 gap-y-1 rounded-md bg-canvas px-2 py-1 text-sm text-muted" data-tool-group-preview={props.style}>
      <GroupSummaryLine style={props.style} members={SAMPLE} counts={COUNTS} changes={CHANGES} expanded={false} />
    </div>
  );
}
