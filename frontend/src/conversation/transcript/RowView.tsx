// One transcript row, drawn by the view of its kind. Question and permission markers are the
// interaction cards; the other markers and fallbacks go to the marker cards.
import { For, Match, Switch, type JSX } from "solid-js";
import { PermissionCard } from "../ask/PermissionCard";
import { QuestionCard } from "../ask/QuestionCard";
import { AssistantTextRowView } from "./AssistantTextRowView";
import { BusyRowView } from "./BusyRowView";
import { GroupRowView } from "./GroupRowView";
import { ImageGroupRowView, ImageRowView } from "./ImageRows";
import { useTranscriptList } from "./listContext";
import { MarkerCardView, type MarkerCardRow } from "./MarkerCardView";
import { PendingZoneView } from "./PendingZoneView";
import { rowMessageId, type MarkerRow, type QuestionGroupRow, type TranscriptRow } from "./rowTypes";
import { RedactedRowView, SystemRowView } from "./SimpleRows";
import { ThinkingRowView } from "./ThinkingRowView";
import { ToolRowView } from "./ToolRowView";
import { UserRowView } from "./UserRowView";

type Of<T extends TranscriptRow["type"]> = T extends `marker-${string}` ? (T extends "marker-question-group" ? QuestionGroupRow : MarkerRow) : Extract<TranscriptRow, { type: T }>;

function requestIdOf(store: ReturnType<typeof useTranscriptList>["store"], markerId: string): string {
  const requestId = store.getMarker(markerId)?.requestId;
  return typeof requestId === "string" ? requestId : "";
}

function isMarkerCard(row: TranscriptRow): row is MarkerCardRow {
  return row.type === "fallback" || row.type === "compaction-part" || row.type === "command-part" || row.type === "branch-summary" ||
    (row.type.startsWith("marker-") && row.type !== "marker-question" && row.type !== "marker-permission" && row.type !== "marker-question-group");
}

export function RowView(props: { row: TranscriptRow }): JSX.Element {
  const { store } = useTranscriptList();
  const as = <T extends TranscriptRow["type"]>(type: T): Of<T> | null => (props.row.type === type ? (props.row as Of<T>) : null);
  return (
    <div class="tovu-row px-4 py-1.5" data-row-id={props.row.id} data-row-type={props.row.type} data-message-id={rowMessageId(props.row)}>
      <Switch fallback={isMarkerCard(props.row) ? <MarkerCardView row={props.row} /> : null}>
        <Match when={as("user")}>{(row) => <UserRowView row={row()} />}</Match>
        <Match when={as("assistant-text")}>{(row) => <AssistantTextRowView row={row()} />}</Match>
        <Match when={as("thinking")}>{(row) => <ThinkingRowView row={row()} />}</Match>
        <Match when={as("tool")}>{(row) => <ToolRowView row={row()} />}</Match>
        <Match when={as("group")}>{(row) => <GroupRowView row={row()} />}</Match>
        <Match when={as("image")}>{(row) => <ImageRowView row={row()} />}</Match>
        <Match when={as("image-group")}>{(row) => <ImageGroupRowView row={row()} />}</Match>
        <Match when={as("redacted")}>{(row) => <RedactedRowView row={row()} />}</Match>
        <Match when={as("system")}>{(row) => <SystemRowView row={row()} />}</Match>
        <Match when={as("marker-question")}>{(row) => <QuestionCard store={store} requestId={requestIdOf(store, row().markerId)} />}</Match>
        <Match when={as("marker-permission")}>{(row) => <PermissionCard store={store} requestId={requestIdOf(store, row().markerId)} />}</Match>
        <Match when={as("marker-question-group")}>
          {(row) => (
            <div class="tovu-question-group flex flex-col gap-2 rounded-lg border border-panel-3 p-3" data-question-group>
              <For each={row().markerIds}>{(id) => <QuestionCard store={store} requestId={requestIdOf(store, id)} grouped />}</For>
            </div>
          )}
        </Match>
        <Match when={as("pending-zone")}><PendingZoneView /></Match>
        <Match when={as("busy")}><BusyRowView /></Match>
      </Switch>
    </div>
  );
}
