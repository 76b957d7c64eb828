// Background results: an "async-result" notice lists finished jobs; each is shown on the tool row
// that started it (by subagent for task jobs, else by job id), and the notice keeps only the jobs
// it could not place.
import type { TimelineMarker, ToolRecord } from "../session/records";
import type { BackgroundNotice, MarkerRow, ToolRow } from "./rowTypes";
import { backgroundJobId } from "./toolFacts";
import { isRecord } from "../session/engineEvent";

const idText = (value: unknown): string => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");

export interface BackgroundJob {
  jobId: string;
  agentId: string;
  type: string;
  label: string;
  status: string;
  durationMs?: number;
}

export function noticeJobs(marker: TimelineMarker | undefined): BackgroundJob[] | null {
  if (!marker || marker.kind !== "notice" || marker.customType !== "async-result") return null;
  const details = marker.details;
  const list = isRecord(details) && Array.isArray(details.jobs) ? details.jobs : [];
  return list.map((raw) => {
    const job = isRecord(raw) ? raw : {};
    const out: BackgroundJob = {
      jobId: idText(job.jobId), agentId: idText(job.agentId), type: idText(job.type), label: idText(job.label), status: idText(job.status),
    };
    if (typeof job.durationMs === "number") out.durationMs = job.durationMs;
    return out;
  });
}

interface Placement {
  toolRows: ToolRow[];
  noticeRows: MarkerRow[];
  toolOf(row: ToolRow): ToolRecord | undefined;
  marker(id: string): TimelineMarker | undefined;
  /** Subagents spawned by a call. */
  spawned(toolCallId: string): string[];
}

/** Attaches jobs to tool rows; answers the replaced rows by id (a null notice row is dropped). */
export function attachBackgroundJobs(input: Placement): Map<string, ToolRow | MarkerRow | null> {
  const replaced = new Map<string, ToolRow | MarkerRow | null>();
  const notices = new Map<string, BackgroundNotice[]>();
  for (const notice of input.noticeRows) {
    const jobs = noticeJobs(input.marker(notice.markerId));
    if (!jobs || jobs.length === 0) continue;
    const hidden: number[] = [];
    jobs.forEach((job, jobIndex) => {
      const agent = job.agentId || (job.type === "task" ? job.jobId : "");
      let target: ToolRow | undefined;
      if (agent) {
        target = input.toolRows.find((row) => input.toolOf(row)?.tool === "task" && input.spawned(row.toolCallId).includes(agent));
      }
      if (!target && job.jobId) {
        for (const row of input.toolRows) {
          if (backgroundJobId(input.toolOf(row)) !== job.jobId) continue;
          if (!agent && input.spawned(row.toolCallId).length > 0) continue;
          target = row; // the later row wins
          if (agent) break;
        }
      }
      if (!target) return;
      hidden.push(jobIndex);
      const list = notices.get(target.id) ?? [];
      list.push({ identity: agent || job.jobId, markerId: notice.markerId, jobIndex });
      notices.set(target.id, list);
    });
    if (hidden.length === jobs.length) replaced.set(notice.id, null);
    else if (hidden.length > 0) replaced.set(notice.id, { ...notice, hiddenJobIndexes: hidden });
  }
  for (const row of input.toolRows) {
    const attached = notices.get(row.id);
    if (attached) replaced.set(row.id, { ...row, backgroundNotices: attached });
  }
  return replaced;
}
