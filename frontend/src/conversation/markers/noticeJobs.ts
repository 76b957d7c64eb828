// The jobs an "async-result" notice reports, read field by field from its details.
import { isRecord } from "../session/engineEvent";
import type { TimelineMarker } from "../session/records";

export interface NoticeJob {
  jobId: string;
  agentId: string;
  type: string;
  label: string;
  status: string;
  durationMs: number | null;
}

const str = (value: unknown): string => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");

export const isAsyncResultNotice = (marker: TimelineMarker | undefined): boolean => marker?.kind === "notice" && marker.customType === "async-result";

export function noticeJobs(marker: TimelineMarker | undefined): NoticeJob[] {
  if (!marker || !isRecord(marker.details) || !Array.isArray(marker.details.jobs)) return [];
  return marker.details.jobs.filter(isRecord).map((job) => ({
    jobId: str(job.jobId ?? job.id),
    agentId: str(job.agentId),
    type: str(job.type),
    label: str(job.label),
    status: str(job.status),
    durationMs: typeof job.durationMs === "number" && Number.isFinite(job.durationMs) ? job.durationMs : null,
  }));
}

/** The status text key of a job: completed, failed, cancelled (shown as interrupted), or a result. */
export function jobStatusKey(status: string | null): "started" | "completed" | "failed" | "aborted" | "result" {
  if (status === null) return "started";
  if (status === "completed" || status === "failed") return status;
  if (status === "cancelled") return "aborted";
  return "result";
}

/** The identity a job's mark is drawn from: its agent, else the job itself. */
export const jobIdentity = (job: NoticeJob): string => job.agentId || job.jobId;
