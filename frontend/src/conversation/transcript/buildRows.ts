// Builds the transcript rows from a session store's plain state: messages and markers in timeline
// order, asks answered in place, merged image and question groups, todo rows, background jobs on
// the rows that started them, the groups of the "collapsed" verbosity, and the pending zone, busy
// row and tail spacer. Rows equal to the previous computation are reused as they were.
import { linkedAskTool } from "../ask/askLink";
import * as derive from "../session/reads";
import { readTool, type MarkerKind, type SessionMessage, type TimelineMarker, type ToolRecord } from "../session/records";
import type { SessionState } from "../session/state";
import { attachBackgroundJobs } from "./backgroundJobs";
import { reuseRows } from "./reuseRows";
import {
  BUSY_ROW_ID, PENDING_ZONE_ID, TAIL_SPACER_ID,
  type GroupCounts, type GroupMemberRow, type GroupRow, type MarkerRow, type ToolRow, type TranscriptRow,
} from "./rowTypes";
import { foldTodoRows } from "./todoRows";
import { backgroundJobId, spawnedSubagents, toolCategory, UNGROUPED_TOOLS, viewedImages } from "./toolFacts";
import { isRecord } from "../session/engineEvent";

export interface RowOptions {
  /** The stored open state of a group row (and of an image group). */
  groupOverride(key: string): boolean;
  /** The subagent view keeps the busy row while its subagent runs. */
  tailBusy?: boolean;
}

const KNOWN_MARKERS = new Set<MarkerKind>(["todo" as MarkerKind, "compaction", "command", "error", "permission", "question", "meta", "notice", "ttsr", "branch", "fallback"]);
const BRANCH_LABELS = new Set(["branch_summary", "branchSummary", "role:branchSummary"]);

const nonBlank = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

function branchSummaryOf(message: SessionMessage): { partId: string; summary: string } | null {
  if (message.parts.length !== 1) return null;
  const part = message.parts[0]!;
  if (part.kind !== "fallback" || typeof part.label !== "string" || !BRANCH_LABELS.has(part.label)) return null;
  const summary = isRecord(part.data) ? part.data.summary : undefined;
  return nonBlank(summary) ? { partId: part.id, summary } : null;
}

function hasBranchMarker(state: SessionState, ts: number, summary: string): boolean {
  for (const marker of state.markers.values()) if (marker.kind === "branch" && marker.ts === ts && marker.summary === summary) return true;
  return false;
}

/** A "." text part stands for nothing while the message streams or hands over to tools. */
function hiddenDot(message: SessionMessage, text: string): boolean {
  if (text.trim() !== ".") return false;
  return Boolean(message.streaming) || message.finishReason === "toolUse" || message.parts.some((p) => p.kind === "tool");
}

function shownText(message: SessionMessage, part: SessionMessage["parts"][number]): boolean {
  return part.kind === "text" && nonBlank(part.text) && !hiddenDot(message, part.text);
}

interface Context {
  state: SessionState;
  tool(id: string): ToolRecord | undefined;
  lastAssistantId: string | undefined;
}

function messageRows(ctx: Context, message: SessionMessage, out: TranscriptRow[]): void {
  const { state } = ctx;
  const m = message.id;
  if (message.role === "user") return void out.push({ id: `u_${m}`, type: "user", messageId: m });
  if (message.role === "system") {
    if (message.developer) return;
    const branch = branchSummaryOf(message);
    if (branch) {
      if (!hasBranchMarker(state, message.createdAt, branch.summary)) out.push({ id: `bs_${m}_${branch.partId}`, type: "branch-summary", messageId: m, partId: branch.partId });
      return;
    }
    return void out.push({ id: `s_${m}`, type: "system", messageId: m });
  }
  // The first and last shown text parts, found without a list of them: this runs for every
  // message of the transcript whenever its rows are rebuilt.
  const parts = message.parts;
  let firstText = -1;
  let lastText = -1;
  for (let index = 0; index < parts.length; index++) {
    if (!shownText(message, parts[index]!)) continue;
    if (firstText < 0) firstText = index;
    lastText = index;
  }
  for (let index = 0; index < parts.length; index++) {
    const part = parts[index]!;
    const p = part.id;
    switch (part.kind) {
      case "text":
        if (!shownText(message, part)) break;
        out.push({
          id: `t_${m}_${p}`, type: "assistant-text", messageId: m, partId: p,
          firstText: index === firstText, lastText: index === lastText, lastReply: ctx.lastAssistantId === m,
        });
        break;
      case "thinking":
        if (nonBlank(part.text)) out.push({ id: `k_${m}_${p}`, type: "thinking", messageId: m, partId: p });
        break;
      case "redactedThinking":
        out.push({ id: `r_${m}_${p}`, type: "redacted", messageId: m, partId: p });
        break;
      case "image":
      case "attachment":
        out.push({ id: `i_${m}_${p}`, type: "image", messageId: m, partId: p });
        break;
      case "tool": {
        const record = ctx.tool(part.toolCallId);
        const row: ToolRow = { id: `c_${part.toolCallId}`, type: "tool", toolCallId: part.toolCallId, messageId: m };
        if (record?.tool) row.tool = record.tool;
        if (record && record.tool !== "task" && !backgroundJobId(record) && viewedImages(record).length > 0) {
          const previous = out[out.length - 1];
          if (previous?.type === "image-group") previous.toolCallIds.push(part.toolCallId);
          else out.push({ id: `ig_${state.sessionId}_${part.toolCallId}`, type: "image-group", toolCallIds: [part.toolCallId] });
        } else {
          out.push(row);
        }
        break;
      }
      case "compaction":
        out.push({ id: `cp_${m}_${p}`, type: "compaction-part", messageId: m, partId: p });
        break;
      case "command":
        out.push({ id: `cmd_${m}_${p}`, type: "command-part", messageId: m, partId: p });
        break;
      case "fallback":
        out.push({ id: `fb_${m}_${p}`, type: "fallback", label: nonBlank(part.label) ? part.label : "fallback", messageId: m, partId: p });
        break;
    }
  }
}

function markerRow(state: SessionState, marker: TimelineMarker): TranscriptRow | null {
  if (marker.kind === "ttsr" && state.verbosity !== "expanded") return null;
  if (!KNOWN_MARKERS.has(marker.kind)) return { id: `m_${marker.id}`, type: "fallback", label: `marker:${String(marker.kind)}`, markerId: marker.id };
  return { id: `m_${marker.id}`, type: `marker-${marker.kind}`, markerId: marker.id, kind: marker.kind };
}

/** Ask calls answered in place: the tool rows and question markers one of them stands in for. */
function askStandIns(ctx: Context): Set<string> {
  const hidden = new Set<string>();
  for (const marker of ctx.state.markers.values()) {
    if (marker.kind !== "question" || !isRecord(marker.askTool) || marker.askTool.sessionId !== ctx.state.sessionId) continue;
    const interaction = typeof marker.requestId === "string" ? ctx.state.interactions.get(marker.requestId) : undefined;
    if (!interaction) continue;
    const linked = linkedAskTool(ctx.state, interaction);
    if (!linked || linked.toolCallId !== marker.askTool.toolCallId) continue;
    const running = ctx.tool(linked.toolCallId)?.status === "running";
    hidden.add(running ? `c_${linked.toolCallId}` : `m_${marker.id}`);
  }
  return hidden;
}

function mergeQuestionMarkers(rows: TranscriptRow[]): TranscriptRow[] {
  const out: TranscriptRow[] = [];
  for (const row of rows) {
    const previous = out[out.length - 1];
    if (row.type !== "marker-question") out.push(row);
    else if (previous?.type === "marker-question-group") previous.markerIds.push((row as MarkerRow).markerId);
    else if (previous?.type === "marker-question") {
      out[out.length - 1] = { id: previous.id, type: "marker-question-group", markerIds: [(previous as MarkerRow).markerId, (row as MarkerRow).markerId] };
    } else out.push(row);
  }
  return out;
}

function emptyCounts(): GroupCounts {
  return { read: 0, run: 0, search: 0, edit: 0, checkpoint: 0, other: 0, thinking: 0 };
}

function groupable(ctx: Context, row: TranscriptRow): row is GroupMemberRow {
  if (row.type === "thinking") return true;
  if (row.type !== "tool" || row.backgroundNotices) return false;
  const record = ctx.tool(row.toolCallId);
  return !UNGROUPED_TOOLS.has(record?.tool ?? "") && !backgroundJobId(record);
}

function groupRuns(ctx: Context, rows: TranscriptRow[], options: RowOptions): TranscriptRow[] {
  const out: TranscriptRow[] = [];
  let run: GroupMemberRow[] = [];
  const close = () => {
    if (run.length === 0) return;
    const counts = emptyCounts();
    for (const member of run) {
      if (member.type === "thinking") counts.thinking += 1;
      else counts[toolCategory(ctx.tool(member.toolCallId)?.tool)] += 1;
    }
    const id = `g_${run[0]!.id}`;
    const group: GroupRow = {
      id, type: "group", members: run.map((member) => ({ ...member, inGroup: true })), counts,
      expanded: ctx.state.expandAll || options.groupOverride(id),
    };
    out.push(group);
    run = [];
  };
  for (const row of rows) {
    if (groupable(ctx, row)) run.push(row);
    else {
      close();
      out.push(row);
    }
  }
  close();
  return out;
}

/** The rows of the transcript; `previous` rows whose content is unchanged are reused. */
export function buildRows(state: SessionState, options: RowOptions, previous: readonly TranscriptRow[] = []): TranscriptRow[] {
  const ctx: Context = {
    state,
    tool: (id) => readTool(state.tools.get(id), state.pendingInteractionToolId, state.finishedAsks),
    lastAssistantId: derive.lastAssistant(state)?.id,
  };
  let rows: TranscriptRow[] = [];
  for (const entry of state.timeline) {
    if (entry.type === "message") {
      const message = state.messages.get(entry.id);
      if (message && !(message.role === "user" && message.pending)) messageRows(ctx, message, rows);
    } else {
      const marker = state.markers.get(entry.id);
      const row = marker ? markerRow(state, marker) : null;
      if (row) rows.push(row);
    }
  }

  const standIns = askStandIns(ctx);
  if (standIns.size > 0) rows = rows.filter((row) => !standIns.has(row.id));
  rows = mergeQuestionMarkers(rows);
  rows = foldTodoRows(rows, (row) => ctx.tool(row.toolCallId), state.todos);

  const replaced = attachBackgroundJobs({
    toolRows: rows.filter((row): row is ToolRow => row.type === "tool"),
    noticeRows: rows.filter((row): row is MarkerRow => row.type === "marker-notice"),
    toolOf: (row) => ctx.tool(row.toolCallId),
    marker: (id) => state.markers.get(id),
    spawned: (id) => spawnedSubagents(id, state.subagents.values()),
  });
  if (replaced.size > 0) {
    rows = rows.flatMap((row) => {
      if (!replaced.has(row.id)) return [row];
      const next = replaced.get(row.id);
      return next ? [next] : [];
    });
  }

  if (state.verbosity === "collapsed") rows = groupRuns(ctx, rows, options);

  if (derive.pendingZoneUsers(state).length > 0 || derive.heldZoneUsers(state).length > 0) rows.push({ id: PENDING_ZONE_ID, type: "pending-zone" });
  if (state.busy || state.sending || derive.hasInFlightUser(state) || state.compacting || options.tailBusy) rows.push({ id: BUSY_ROW_ID, type: "busy" });
  rows.push({ id: TAIL_SPACER_ID, type: "tail-spacer" });
  return reuseRows(previous, rows);
}
