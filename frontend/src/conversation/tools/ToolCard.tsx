// The frame of a tool call: a header with the tool's icon and label, the file it works on, the
// elapsed time, the change totals and the status; the body below when open.
import { createMemo, For, Show, type JSX } from "solid-js";
import ChevronRight from "lucide-solid/icons/chevron-right";
import { translate } from "../../foundation/i18n/translate";
import { StoredImageView } from "../images/StoredImageView";
import type { ImageDescriptor } from "../images/scopes";
import { isRecord } from "../session/engineEvent";
import { isValidImage, type ToolRecord } from "../session/records";
import { createTicker } from "./elapsed";
import { PathLink } from "./links";
import { StatusMark } from "./StatusMark";
import { ToolBody } from "./ToolBody";
import { ToolIcon } from "./ToolIcon";
import { askInteractionAnswer, workspaceOf, type ToolRowStore } from "./toolStore";
import { changeTotals, elapsedText, fileOperation, locationSuffix, toolLabel } from "./toolValues";
import "./tools.css";

export const labelTexts = () => ({
  read: translate("session.tool.op.read"),
  write: translate("session.tool.op.write"),
  edit: translate("session.tool.op.edit"),
  create: translate("session.tool.op.create"),
});

const VIEWED = new Set(["image-content", "inspect"]);

/** The record's images for the card: only when the agent viewed none of them (viewed ones go to
 * the image group row). */
export function cardImages(record: ToolRecord): ImageDescriptor[] {
  const images = Array.isArray(record.images) ? record.images : [];
  if (images.some((image) => isRecord(image) && VIEWED.has(String(image.viewEvidence)))) return [];
  return images.filter(isValidImage) as ImageDescriptor[];
}

export function ChangeTotals(props: { fileChanges: unknown }): JSX.Element {
  return (
    <Show when={changeTotals(props.fileChanges)}>
      {(totals) => (
        <span class="shrink-0 font-mono text-[11px]" data-change-totals>
          <span class="text-success">+{totals().additions}</span> <span class="text-danger">−{totals().deletions}</span>
        </span>
      )}
    </Show>
  );
}

/** The elapsed time of a call: its duration, else live since its start while it runs. */
export function CallElapsed(props: { record: ToolRecord }): JSX.Element {
  const now = createTicker(() => props.record.status === "running" && typeof props.record.durationMs !== "number");
  const ms = () => {
    if (typeof props.record.durationMs === "number") return props.record.durationMs;
    if (props.record.status === "running" && typeof props.record.startedAt === "number") return now() - props.record.startedAt;
    return null;
  };
  return <Show when={ms() !== null}><span class="shrink-0 text-[11px] tabular-nums text-muted">{elapsedText(ms()!)}</span></Show>;
}

export interface ToolCardProps {
  store: ToolRowStore;
  toolCallId: string;
  /** Inside a group: closed by default. */
  grouped?: boolean;
  /** Told just before the card opens or closes (the list keeps the reader's place). */
  onToggle?: () => void;
}

export function ToolCard(props: ToolCardProps): JSX.Element {
  const record = createMemo(() => props.store.useTool(props.toolCallId), undefined, { equals: false });
  const open = () => props.store.toolCardOpen(props.toolCallId, !props.grouped);
  const label = () => (record() ? toolLabel(record()!, labelTexts()) : "");
  const operation = () => (record() ? fileOperation(record()!.tool, record()!.args) : null);
  const workspace = () => workspaceOf(props.store);
  const interactionAnswer = () => (record()?.tool === "ask" ? askInteractionAnswer(props.store, props.toolCallId) : undefined);
  return (
    <Show when={record()}>
      {(call) => (
        <div class="tovu-tool-card rounded-lg border border-panel-3 bg-panel text-sm" data-tool-call={props.toolCallId} data-tool={call().tool} data-open={open() ? "" : undefined}>
          <button
            type="button"
            class="flex w-full min-w-0 items-center gap-2 px-3 py-1.5 text-left"
            aria-expanded={open()}
            aria-label={`${translate(open() ? "session.collapseDetails" : "session.expandDetails")}：${label()}`}
            onClick={() => {
              props.onToggle?.();
              props.store.toggleToolCard(props.toolCallId, !props.grouped);
            }}
          >
            <ToolIcon tool={call().tool} class="text-muted" />
            <span class="shrink-0 font-medium">{label()}</span>
            <Show when={operation()?.path}>
              <span class="flex min-w-0 items-baseline text-xs text-muted">
                <PathLink path={operation()!.path} workspace={workspace()} truncate class="!text-muted" />
                <span class="shrink-0">{locationSuffix(call().tool, call().args)}</span>
              </span>
            </Show>
            <span class="flex-1" />
            <CallElapsed record={call()} />
            <ChangeTotals fileChanges={call().fileChanges} />
            <StatusMark status={call().status} />
            <ChevronRight size={14} class="shrink-0 text-muted transition-transform" classList={{ "rotate-90": open() }} />
          </button>
          <Show when={open()}>
            <div class="tovu-tool-card-body flex flex-col gap-2 border-t border-panel-3 px-3 py-2" classList={{ "tovu-tool-card-plain": call().tool === "bash" || call().tool === "eval" }}>
              <ToolBody record={call()} workspace={workspace()} interactionAnswer={interactionAnswer()} />
              <Show when={cardImages(call()).length > 0}>
                <div class="flex flex-wrap gap-2">
                  <For each={cardImages(call())}>{(image) => <StoredImageView image={image} class="max-h-[280px] max-w-[420px]" />}</For>
                </div>
              </Show>
            </div>
          </Show>
        </div>
      )}
    </Show>
  );
}
