// A notice of the engine: its text (first line until opened), or for background results the
// jobs it reports with their parsed results.
import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import Bell from "lucide-solid/icons/bell";
import { translate } from "../../foundation/i18n/translate";
import { IdentityMark } from "../identity/IdentityMark";
import type { TimelineMarker } from "../session/records";
import { Chevron } from "../tools/rowParts";
import { cut, jobDuration } from "../tools/toolValues";
import { jobResultSegments } from "./backgroundResult";
import { isAsyncResultNotice, jobIdentity, jobStatusKey, noticeJobs, type NoticeJob } from "./noticeJobs";
import { ResultSegments } from "./ResultSegments";

const WRAPPED = /^\s*(?:<|&lt;)system-notice\b[^>]*>\n?([\s\S]*?)\n?(?:<|&lt;)\/system-notice>\s*$/;

/** The notice text without a surrounding system-notice element. */
export const unwrapNotice = (content: string): string => WRAPPED.exec(content)?.[1] ?? content;

export function jobName(job: NoticeJob): string {
  if (job.type === "task") return job.label || job.agentId || translate("session.background.task");
  return job.agentId || translate("session.background.task");
}

function JobLine(props: { job: NoticeJob; index: number; content: string; resolvePath?: (path: string) => string }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  return (
    <div class="flex flex-col gap-1.5" data-job={props.job.jobId}>
      <button type="button" class="flex min-w-0 items-center gap-2 text-left text-xs" aria-expanded={open()} onClick={() => setOpen((value) => !value)}>
        <IdentityMark identity={jobIdentity(props.job)} class="text-accent" />
        <span class="min-w-0 truncate font-medium">{jobName(props.job)}</span>
        <span class="text-muted">{translate(`session.background.${jobStatusKey(props.job.status || null)}`)}</span>
        <Show when={props.job.durationMs !== null}><span class="tabular-nums text-muted">{jobDuration(props.job.durationMs!)}</span></Show>
        <Chevron open={open()} />
      </button>
      <Show when={open()}>
        <div class="pl-5"><ResultSegments segments={jobResultSegments(props.content, props.job.jobId, props.index)} resolvePath={props.resolvePath} /></div>
      </Show>
    </div>
  );
}

export interface NoticeCardProps {
  marker: TimelineMarker;
  /** Jobs shown on the tool rows that started them. */
  hiddenJobIndexes?: readonly number[];
  resolvePath?: (path: string) => string;
}

export function NoticeCard(props: NoticeCardProps): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const content = () => unwrapNotice(typeof props.marker.content === "string" ? props.marker.content : "");
  const firstLine = () => cut(content().split("\n").find((line) => line.trim() !== "")?.trim() ?? "", 80);
  const jobs = createMemo(() => noticeJobs(props.marker).map((job, index) => ({ job, index })).filter(({ index }) => !props.hiddenJobIndexes?.includes(index)));
  const attribution = () => (typeof props.marker.attribution === "string" ? props.marker.attribution : "");
  return (
    <div class="tovu-notice-card flex flex-col gap-1.5 rounded-lg border border-panel-3 bg-panel px-3 py-2 text-sm" data-marker={props.marker.id} data-notice={String(props.marker.customType ?? "custom")}>
      <Show
        when={isAsyncResultNotice(props.marker)}
        fallback={
          <>
            <button type="button" class="flex min-w-0 items-center gap-2 text-left" aria-expanded={open()} onClick={() => setOpen((value) => !value)}>
              <Bell size={14} class="shrink-0 text-muted" />
              <span class="shrink-0 font-medium">{translate("session.notice.title")}</span>
              <Show when={attribution()}><span class="shrink-0 text-xs text-muted">{attribution()}</span></Show>
              <Show when={!open()}><span class="min-w-0 truncate text-xs text-muted" data-notice-preview>{firstLine()}</span></Show>
              <span class="flex-1" />
              <Chevron open={open()} />
            </button>
            <Show when={open()}><div class="whitespace-pre-wrap text-xs">{content()}</div></Show>
          </>
        }
      >
        <For each={jobs()}>{({ job, index }) => <JobLine job={job} index={index} content={content()} resolvePath={props.resolvePath} />}</For>
      </Show>
    </div>
  );
}
