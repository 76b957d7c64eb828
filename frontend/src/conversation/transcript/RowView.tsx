// One transcript row, drawn by the view of its kind. Question and permission markers are the
// interaction cards; the other markers and fallbacks go to the marker cards.
import { For, type JSX } from "solid-js";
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

function requestIdOf(store: ReturnType<typeof useTranscriptList>["store"], markerId: string): string {
  const requestId = store.getMarker(markerId)?.requestId;
  return typeof requestId === "string" ? requestId : "";
}

function isMarkerCard(row: TranscriptRow): row is MarkerCardRow {
  return row.type === "fallback" || row.type === "compaction-part" || row.type === "command-part" || row.type === "branch-summary" ||
    (row.type.startsWith("marker-") && row.type !== "marker-question" && row.type !== "marker-permission" && row.type !== "marker-question-group");
}

/** The view of a row's kind. A mounted row keeps its row object (the list maps rows by identity and
 * a changed row is a new object), so the view is chosen once, without the reactive matching a
 * switch would set up for each of the many rows a long transcript mounts while it is read. */
function rowBody(row: TranscriptRow, store: ReturnType<typeof useTranscriptList>["store"]): JSX.Element {
  switch (row.type) {
    case "user": return <UserRowView row={row} />;
    case "assistant-text": return <AssistantTextRowView row={row} />;
    case "thinking": return <ThinkingRowView row={row} />;
    case "tool": return <ToolRowView row={row} />;
    case "group": return <GroupRowView row={row} />;
    case "image": return <ImageRowView row={row} />;
    case "image-group": return <ImageGroupRowView row={row} />;
    case "redacted": return <RedactedRowView row={row} />;
    case "system": return <SystemRowView row={row} />;
    case "marker-question": return <QuestionCard store={store} requestId={requestIdOf(store, (row as MarkerRow).markerId)} />;
    case "marker-permission": return <PermissionCard store={store} requestId={requestIdOf(store, (row as MarkerRow).markerId)} />;
    case "marker-question-group":
      return (
        <div class="tovu-question-group flex flex-col gap-2 rounded-lg border border-panel-3 p-3" data-question-group>
          <For each={(row as QuestionGroupRow).markerIds}>{(id) => <QuestionCard store={store} requestId={requestIdOf(store, id)} grouped />}</For>
        </div>
      );
    case "pending-zone": return <PendingZoneView />;
    case "busy": return <BusyRowView />;
    default: return isMarkerCard(row) ? <MarkerCardView row={row} /> : null;
  }
}

export function RowView(props: { row: TranscriptRow }): JSX.Element {
  const { store } = useTranscriptList();
  const row = props.row;
  const body = rowBody(row, store);
  const [id, type, messageId] = [row.id, row.type, rowMessageId(row)];
  return (
    <div class="tovu-row px-4 py-1.5" data-row-id={id} data-row-type={type} data-message-id={messageId}>
      {body}
    </div>
  );
}
