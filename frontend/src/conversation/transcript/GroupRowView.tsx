// A group row of the "collapsed" verbosity: a summary line in the style the display settings
// choose, the counts by category and the file changes; open, the member rows. Closing a group
// also closes the tool cards and thinking blocks inside it.
import { createMemo, createSignal, For, Match, onCleanup, onMount, Show, Switch, type JSX } from "solid-js";
import ChevronRight from "lucide-solid/icons/chevron-right";
import { settingsStore } from "../../foundation/settings";
import { readPath } from "../../foundation/settings/paths";
import { translate } from "../../foundation/i18n/translate";
import {
  countSummary, fitIcons, groupCountsText, ICON_GAP, recentSummary, toolGroupStyle, toolNameCounts, toolTotal, type GroupMemberFacts,
  type ToolGroupStyle,
} from "./groupSummary";
import { useTranscriptList } from "./listContext";
import type { GroupCounts, GroupRow } from "./rowTypes";
import { ThinkingRowView } from "./ThinkingRowView";
import { ToolIcon } from "./toolIcons";
import { ToolRowView } from "./ToolRowView";
import { isRecord } from "../session/engineEvent";


function fileChangeTotals(changes: unknown): { additions: number; deletions: number } {
  let additions = 0;
  let deletions = 0;
  if (Array.isArray(changes)) {
    for (const change of changes) {
      if (!isRecord(change)) continue;
      if (typeof change.additions === "number") additions += change.additions;
      if (typeof change.deletions === "number") deletions += change.deletions;
    }
  }
  return { additions, deletions };
}

function IconStrip(props: { members: GroupMemberFacts[] }): JSX.Element {
  let strip!: HTMLDivElement;
  const [width, setWidth] = createSignal(0);
  onMount(() => {
    setWidth(strip.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(strip.clientWidth));
    observer.observe(strip);
    onCleanup(() => observer.disconnect());
  });
  const fitted = () => fitIcons(props.members.length, width());
  return (
    <div ref={strip} class="flex min-w-0 flex-1 items-center overflow-hidden" style={{ gap: `${ICON_GAP}px` }} data-group-icons>
      <For each={fitted().shown.slice(0, fitted().more ? -1 : undefined)}>
        {(index) => <ToolIcon name={props.members[index]?.name} class="h-3.5 w-3.5 shrink-0" />}
      </For>
      <Show when={fitted().more}>
        <span class="w-3.5 shrink-0 text-center leading-none" data-more>…</span>
        <ToolIcon name={props.members[props.members.length - 1]?.name} class="h-3.5 w-3.5 shrink-0" />
      </Show>
    </div>
  );
}

export interface GroupSummaryLineProps {
  style: ToolGroupStyle;
  members: GroupMemberFacts[];
  counts: GroupCounts;
  changes: { additions: number; deletions: number };
  expanded: boolean;
}

/** A group's summary line in one of the display styles: the chevron, the style's own part, the
 * counts by category and the file changes. Also drawn by the display settings' style preview. */
export function GroupSummaryLine(props: GroupSummaryLineProps): JSX.Element {
  const total = () => toolTotal(props.counts);
  return (
    <>
      <ChevronRight class="h-3.5 w-3.5 shrink-0 transition-transform" classList={{ "rotate-90": props.expanded }} aria-hidden="true" />
      <Switch fallback={<span class="shrink-0 text-fg" data-group-summary>{countSummary(props.members)}</span>}>
        <Match when={props.style === "icons"}><IconStrip members={props.members} /></Match>
        <Match when={props.style === "grouped"}>
          <span class="flex min-w-0 flex-1 items-center gap-2 overflow-hidden" data-group-summary>
            <For each={toolNameCounts(props.members)}>
              {(entry) => (
                <span class="inline-flex shrink-0 items-center gap-0.5" data-tool-count={entry.name}>
                  <ToolIcon name={entry.name} class="h-3.5 w-3.5" />
                  <span class="min-w-4 rounded-full bg-panel-3 px-1 text-center text-[10px] leading-4 text-fg">{entry.count}</span>
                </span>
              )}
            </For>
          </span>
        </Match>
        <Match when={props.style === "recent"}><span class="min-w-0 truncate text-fg" data-group-summary>{recentSummary(props.members)}</span></Match>
      </Switch>
      <Show when={total() > 0}>
        <span class="min-w-0 truncate text-xs" data-group-counts>{groupCountsText(props.counts)}</span>
        <span class="shrink-0 text-xs opacity-70">{translate("session.group.total", { n: total() })}</span>
      </Show>
      <Show when={props.changes.additions > 0 || props.changes.deletions > 0}>
        <span class="shrink-0 font-mono text-xs">
          <span class="text-success">+{props.changes.additions}</span> <span class="text-danger">−{props.changes.deletions}</span>
        </span>
      </Show>
    </>
  );
}

export function GroupRowView(props: { row: GroupRow }): JSX.Element {
  const { store, noteToggle } = useTranscriptList();
  const style = createMemo(() => toolGroupStyle(readPath(settingsStore(), "display.toolGroupStyle")));
  const facts = createMemo<GroupMemberFacts[]>(() =>
    props.row.members.map((member) => {
      if (member.type === "thinking") {
        const message = store.useMessage(member.messageId);
        const part = message?.parts.find((p) => p.id === member.partId);
        const running = Boolean(message?.streaming) && part?.kind === "thinking" && part.endedAt === undefined;
        return { kind: "thinking", name: "thinking", title: translate("session.thinking"), running };
      }
      const record = store.useTool(member.toolCallId);
      return { kind: "tool", name: record?.tool ?? "", title: record?.title || record?.tool || "", running: record?.status === "running" };
    }),
  );
  const changes = createMemo(() => {
    let additions = 0;
    let deletions = 0;
    for (const member of props.row.members) {
      if (member.type !== "tool") continue;
      const totals = fileChangeTotals(store.useTool(member.toolCallId)?.fileChanges);
      additions += totals.additions;
      deletions += totals.deletions;
    }
    return { additions, deletions };
  });
  const toggle = () => {
    noteToggle();
    if (props.row.expanded) {
      for (const member of props.row.members) {
        if (member.type === "tool") store.collapseToolCard(member.id);
        else store.collapseThinking(member.id);
      }
    }
    store.toggleGroup(props.row.id);
  };
  return (
    <div class="tovu-group-row flex flex-col gap-1 rounded-lg" data-group={props.row.id} data-group-style={style()}>
      <button
        type="button"
        class="flex min-w-0 items-center gap-2 rounded-md px-2 py-1 text-left text-sm text-muted hover:bg-panel-2 hover:text-fg"
        aria-expanded={props.row.expanded}
        aria-label={translate(props.row.expanded ? "session.group.collapse" : "session.group.expand")}
        onClick={toggle}
      >
        <GroupSummaryLine style={style()} members={facts()} counts={props.row.counts} changes={changes()} expanded={props.row.expanded} />
      </button>
      <Show when={props.row.expanded}>
        <div class="flex flex-col gap-1 border-l border-panel-3 pl-3 ml-3">
          <For each={props.row.members}>
            {(member) => (member.type === "tool" ? <ToolRowView row={member} grouped /> : <ThinkingRowView row={member} grouped />)}
          </For>
        </div>
      </Show>
    </div>
  );
}
