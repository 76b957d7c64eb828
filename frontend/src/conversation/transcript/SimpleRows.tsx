// Small rows: redacted thinking, system messages and the labels chips messages carry.
import { createMemo, For, Show, type JSX } from "solid-js";
import EyeOff from "lucide-solid/icons/eye-off";
import { translate } from "../../foundation/i18n/translate";
import { MarkdownView } from "../markdown/MarkdownView";
import { useTranscriptList } from "./listContext";
import { MarkerCardView } from "./MarkerCardView";
import type { RedactedRow, SystemRow } from "./rowTypes";

export function LabelChips(props: { targetId: string; class?: string }): JSX.Element {
  const { store } = useTranscriptList();
  const labels = () => store.useLabels(props.targetId);
  return (
    <Show when={labels().length > 0}>
      <div class={`flex flex-wrap gap-1 ${props.class ?? ""}`} data-labels>
        <For each={labels()}>{(label) => <span class="rounded-full bg-panel-2 px-2 py-0.5 text-[11px] text-muted">{label}</span>}</For>
      </div>
    </Show>
  );
}

export function RedactedRowView(_props: { row: RedactedRow }): JSX.Element {
  return (
    <div class="tovu-redacted-row flex items-center gap-1.5 px-1 text-sm text-muted" title={translate("session.redactedThinkingHint")}>
      <EyeOff class="h-3.5 w-3.5" aria-hidden="true" />
      <span>{translate("session.redactedThinking")}</span>
      <span class="text-xs opacity-70">{translate("session.redactedThinkingHint")}</span>
    </div>
  );
}

export function SystemRowView(props: { row: SystemRow }): JSX.Element {
  const { store } = useTranscriptList();
  const message = createMemo(() => store.useMessage(props.row.messageId), undefined, { equals: false });
  const compactionSummary = () => {
    const parts = message()?.parts ?? [];
    return parts.length === 1 && parts[0]!.kind === "fallback" && parts[0]!.label === "role:compactionSummary" ? parts[0]! : null;
  };
  return (
    <div class="tovu-system-row flex flex-col gap-1 rounded-md border border-panel-3 px-3 py-2 text-sm" data-system-row={props.row.messageId}>
      <Show when={compactionSummary()} fallback={
        <>
          <Show when={message()?.developer}>
            <div class="flex items-center gap-2 text-xs text-muted">
              <span class="rounded bg-panel-2 px-1.5">{translate("session.developer.badge")}</span>
              <span>{translate("session.developer.hint")}</span>
            </div>
          </Show>
          <For each={message()?.parts ?? []}>
            {(part) => (
              <Show when={part.kind === "text" ? part : null} fallback={
                <Show when={part.kind === "fallback"}>
                  <MarkerCardView row={{ id: `fb_${props.row.messageId}_${part.id}`, type: "fallback", label: part.kind === "fallback" && typeof part.label === "string" ? part.label : "fallback", messageId: props.row.messageId, partId: part.id }} />
                </Show>
              }>
                {(textPart) => <MarkdownView source={textPart().text} />}
              </Show>
            )}
          </For>
        </>
      }>
        {(part) => (
          <MarkerCardView row={{ id: `s_${props.row.messageId}`, type: "fallback", label: "role:compactionSummary", messageId: props.row.messageId, partId: part().id }} />
        )}
      </Show>
      <LabelChips targetId={props.row.messageId} />
    </div>
  );
}
