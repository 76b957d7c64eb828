// The marker cards of the message list: markers by their kind (see ../markers), and the message
// parts drawn as cards (compactions, command output, fallbacks, branch summaries).
import { createMemo, Match, Show, Switch, type JSX } from "solid-js";
import { isRecord } from "../session/engineEvent";
import type { MessagePart } from "../session/records";
import { BranchSummaryCard, CommandCard, CompactionCard, FallbackCard, MarkerCard } from "../markers";
import { useTranscriptList } from "./listContext";
import type { BranchSummaryRow, CommandPartRow, CompactionPartRow, FallbackRow, MarkerRow } from "./rowTypes";

export type MarkerCardRow = MarkerRow | FallbackRow | CompactionPartRow | CommandPartRow | BranchSummaryRow;

export interface MarkerCardProps {
  row: MarkerCardRow;
}

const dataOf = (part: MessagePart | undefined): Record<string, unknown> =>
  part?.kind === "fallback" && isRecord(part.data) ? part.data : {};

export function MarkerCardView(props: MarkerCardProps): JSX.Element {
  const { store } = useTranscriptList();
  const message = createMemo(() => ("messageId" in props.row && props.row.messageId ? store.useMessage(props.row.messageId) : undefined), undefined, { equals: false });
  const part = () => {
    const id = "partId" in props.row ? props.row.partId : undefined;
    return id === undefined ? undefined : message()?.parts.find((candidate) => candidate.id === id);
  };
  const fallbackData = () => {
    const current = part();
    return current?.kind === "fallback" ? current.data : undefined;
  };
  const markerId = () => ("markerId" in props.row ? props.row.markerId : undefined);
  return (
    <Switch>
      <Match when={props.row.type !== "fallback" && props.row.type.startsWith("marker-") && markerId()}>
        <MarkerCard store={store} markerId={markerId()!} hiddenJobIndexes={(props.row as MarkerRow).hiddenJobIndexes} />
      </Match>
      <Match when={props.row.type === "fallback" && markerId()}>
        {(id) => (
          // A marker of a kind this version does not know: its fields as the fallback's data.
          <Show when={store.useMarker(id())?.kind !== "fallback"} fallback={<MarkerCard store={store} markerId={id()} />}>
            <FallbackCard label={(props.row as FallbackRow).label} data={store.useMarker(id())} />
          </Show>
        )}
      </Match>
      <Match when={props.row.type === "compaction-part" && part()?.kind === "compaction" ? (part() as Extract<MessagePart, { kind: "compaction" }>) : null}>
        {(compaction) => (
          <CompactionCard
            sessionId={store.sessionId}
            reason={compaction().compactionReason ?? "auto"}
            tokensBefore={compaction().tokensBefore}
            shortSummary={compaction().shortSummary}
            summary={compaction().summary}
          />
        )}
      </Match>
      <Match when={props.row.type === "command-part" && part()?.kind === "command" ? (part() as Extract<MessagePart, { kind: "command" }>) : null}>
        {(command) => <CommandCard command={command().command} output={command().text} defaultOpen />}
      </Match>
      <Match when={props.row.type === "branch-summary"}>
        <BranchSummaryCard summary={dataOf(part()).summary} details={dataOf(part()).details} />
      </Match>
      <Match when={props.row.type === "fallback" && (props.row as FallbackRow).label === "role:compactionSummary"}>
        <CompactionCard
          sessionId={store.sessionId}
          reason={dataOf(part()).reason ?? "auto"}
          tokensBefore={dataOf(part()).tokensBefore}
          tokensAfter={dataOf(part()).tokensAfter}
          shortSummary={dataOf(part()).shortSummary}
          summary={dataOf(part()).summary}
          archiveId={message() ? store.compactionArchiveIdAt(message()!.createdAt) : undefined}
        />
      </Match>
      <Match when={props.row.type === "fallback"}>
        <FallbackCard label={(props.row as FallbackRow).label} data={fallbackData()} />
      </Match>
    </Switch>
  );
}
