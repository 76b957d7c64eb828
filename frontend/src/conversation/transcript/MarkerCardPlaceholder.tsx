// The interim face of the marker cards (errors, compactions, commands, meta changes, notices,
// rules, branches and fallbacks): one line naming the kind. The marker cards replace
// `MarkerCardView` in place; they take the same props.
import type { JSX } from "solid-js";
import type { BranchSummaryRow, CommandPartRow, CompactionPartRow, FallbackRow, MarkerRow } from "./rowTypes";

export type MarkerCardRow = MarkerRow | FallbackRow | CompactionPartRow | CommandPartRow | BranchSummaryRow;

export interface MarkerCardProps {
  row: MarkerCardRow;
}

function kindOf(row: MarkerCardRow): string {
  switch (row.type) {
    case "fallback": return row.label;
    case "compaction-part": return "compaction";
    case "command-part": return "command";
    case "branch-summary": return "branch-summary";
    default: return row.kind;
  }
}

export function MarkerCardPlaceholder(props: MarkerCardProps): JSX.Element {
  return (
    <div class="tovu-marker-card rounded-md border border-panel-3 px-2 py-1 text-xs text-muted" data-marker-kind={kindOf(props.row)}>
      {kindOf(props.row)}
    </div>
  );
}

/** The view a marker card is drawn with. */
export const MarkerCardView = MarkerCardPlaceholder;
