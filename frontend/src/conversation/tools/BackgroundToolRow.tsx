// A call that started a background job: its identity mark, name, the newest status its job
// notices reported and how long it ran; opened, the tool body and the jobs' results.
import { createMemo, For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { IdentityMark } from "../identity/IdentityMark";
import { StoredImageView } from "../images/StoredImageView";
import { jobResultSegments } from "../markers/backgroundResult";
import { jobStatusKey, noticeJobs, type NoticeJob } from "../markers/noticeJobs";
import { ResultSegments } from "../markers/ResultSegments";
import { isRecord } from "../session/engineEvent";
import { Chevron } from "./rowParts";
import { cardImages } from "./ToolCard";
import { ToolBody } from "./ToolBody";
import { workspaceOf, type ToolRowStore } from "./toolStore";
import { backgroundJobId, jobDuration, workspacePath } from "./toolValues";

export interface BackgroundNoticeRef {
  identity: string;
  markerId: string;
  jobIndex: number;
}

export interface BackgroundToolRowProps {
  store: ToolRowStore;
  toolCallId: string;
  backgroundNotices?: readonly BackgroundNoticeRef[];
  onToggle?: () => void;
}

export function BackgroundToolRow(props: BackgroundToolRowProps): JSX.Element {
  const record = () => props.store.useTool(props.toolCallId);
  const open = () => props.store.toolCardOpen(props.toolCallId, false);
  const attached = createMemo(() =>
    (props.backgroundNotices ?? []).map((ref) => {
      const marker = props.store.useMarker(ref.markerId);
      const job: NoticeJob | undefined = noticeJobs(marker)[ref.jobIndex];
      return { ref, job, content: typeof marker?.content === "string" ? marker.content : "" };
    }),
  );
  const newest = () => attached()[attached().length - 1]?.job;
  const identity = () => attached()[attached().length - 1]?.ref.identity || backgroundJobId(record()?.result) || props.toolCallId;
  const name = () => {
    const args = isRecord(record()?.args) ? (record()!.args as Record<string, unknown>) : {};
    return (typeof args.i === "string" && args.i) || record()?.title || record()?.tool || "";
  };
  const workspace = () => workspaceOf(props.store);
  return (
    <Show when={record()}>
      {(call) => (
        <div class="tovu-background-row rounded-lg border border-panel-3 bg-panel text-sm" data-tool-call={props.toolCallId} data-background-job={backgroundJobId(call().result) ?? ""}>
          <button type="button" class="flex w-full min-w-0 items-center gap-2 px-3 py-1.5 text-left" aria-expanded={open()} onClick={() => {
            props.onToggle?.();
            props.store.toggleToolCard(props.toolCallId, false);
          }}>
            <IdentityMark identity={identity()} class="text-accent" />
            <span class="min-w-0 truncate font-medium">{name()}</span>
            <span class="text-xs text-muted" data-background-status>{translate(`session.background.${jobStatusKey(newest()?.status ?? null)}`)}</span>
            <Show when={newest()?.durationMs != null}>
              <span class="text-xs tabular-nums text-muted" data-background-duration>{jobDuration(newest()!.durationMs!)}</span>
            </Show>
            <span class="flex-1" />
            <Chevron open={open()} />
          </button>
          <Show when={open()}>
            <div class="flex flex-col gap-2 border-t border-panel-3 px-3 py-2">
              <ToolBody record={call()} workspace={workspace()} />
              <For each={attached()}>
                {(entry) => (
                  <Show when={entry.job}>
                    <ResultSegments
                      segments={jobResultSegments(entry.content, entry.job!.jobId, entry.ref.jobIndex)}
                      resolvePath={(path) => workspacePath(path, workspace())}
                    />
                  </Show>
                )}
              </For>
              <For each={cardImages(call())}>{(image) => <StoredImageView image={image} class="max-h-[280px] max-w-[420px]" />}</For>
            </div>
          </Show>
        </div>
      )}
    </Show>
  );
}
