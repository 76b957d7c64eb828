// The rows of a session transcript: what the message list virtualises. Rows are plain data that
// name the records they show (views read those records reactively); their ids are stable across
// computations, so unchanged rows keep their DOM.
import type { MarkerKind } from "../session/records";

/** A todo item as a todo row compares and shows it. */
export interface TodoItem {
  content: string;
  status: string;
  phase?: string;
}

/** Progress of the todo list at a summary row. */
export interface TodoSummary {
  done: number;
  total: number;
  /** The item in progress, else the last completed one. */
  current?: string;
}

/** A background job of a notice attached to the tool row that started it. */
export interface BackgroundNotice {
  identity: string;
  markerId: string;
  jobIndex: number;
}

export type ToolCategory = "read" | "run" | "search" | "edit" | "checkpoint" | "other";
export type GroupCounts = Record<ToolCategory | "thinking", number>;

interface RowBase {
  id: string;
  /** The row is a member of a group row. */
  inGroup?: boolean;
}

export interface UserRow extends RowBase { type: "user"; messageId: string }
export interface SystemRow extends RowBase { type: "system"; messageId: string }
export interface BranchSummaryRow extends RowBase { type: "branch-summary"; messageId: string; partId: string }
export interface AssistantTextRow extends RowBase {
  type: "assistant-text";
  messageId: string;
  partId: string;
  /** The message's first text part: shows the message's labels. */
  firstText: boolean;
  /** The message's last text part: shows the duration, and the footer for the last reply. */
  lastText: boolean;
  /** The message is the session's last assistant message. */
  lastReply: boolean;
}
export interface ThinkingRow extends RowBase { type: "thinking"; messageId: string; partId: string }
export interface RedactedRow extends RowBase { type: "redacted"; messageId: string; partId: string }
export interface ImageRow extends RowBase { type: "image"; messageId: string; partId: string }
export interface CompactionPartRow extends RowBase { type: "compaction-part"; messageId: string; partId: string }
export interface CommandPartRow extends RowBase { type: "command-part"; messageId: string; partId: string }

export interface ToolRow extends RowBase {
  type: "tool";
  toolCallId: string;
  messageId: string;
  /** The tool's name when its record is known. */
  tool?: string;
  todoSnapshot?: TodoItem[];
  todoDelta?: string;
  todoSummary?: TodoSummary;
  backgroundNotices?: BackgroundNotice[];
}

export interface ImageGroupRow extends RowBase { type: "image-group"; toolCallIds: string[] }

export interface FallbackRow extends RowBase {
  type: "fallback";
  label: string;
  messageId?: string;
  partId?: string;
  markerId?: string;
}

export type MarkerRowType = `marker-${MarkerKind}`;
export interface MarkerRow extends RowBase {
  type: MarkerRowType;
  markerId: string;
  kind: MarkerKind;
  /** Notice rows: indexes of jobs shown on the tool rows that started them. */
  hiddenJobIndexes?: number[];
}

export interface QuestionGroupRow extends RowBase { type: "marker-question-group"; markerIds: string[] }

export interface GroupRow extends RowBase {
  type: "group";
  members: GroupMemberRow[];
  counts: GroupCounts;
  expanded: boolean;
}
export type GroupMemberRow = ToolRow | ThinkingRow;

export interface PendingZoneRow extends RowBase { type: "pending-zone" }
export interface BusyRow extends RowBase { type: "busy" }
export interface TailSpacerRow extends RowBase { type: "tail-spacer" }

export type TranscriptRow =
  | UserRow | SystemRow | BranchSummaryRow | AssistantTextRow | ThinkingRow | RedactedRow | ImageRow
  | CompactionPartRow | CommandPartRow | ToolRow | ImageGroupRow | FallbackRow | MarkerRow | QuestionGroupRow
  | GroupRow | PendingZoneRow | BusyRow | TailSpacerRow;

export type RowType = TranscriptRow["type"];

export const PENDING_ZONE_ID = "__pending_zone__";
export const BUSY_ROW_ID = "__busy__";
export const TAIL_SPACER_ID = "__tail_spacer__";

/** The message a row belongs to (for jumps and the reading position), if any. */
export function rowMessageId(row: TranscriptRow): string | undefined {
  if ("messageId" in row) return row.messageId;
  if (row.type === "group") return row.members[0]?.messageId;
  return undefined;
}
