// A thinking block: header with its duration (live with a spinner while it runs), the first line
// when closed and the whole text when open. Its toggle flips the verbosity's default.
import { createMemo, Show, type JSX } from "solid-js";
import ChevronRight from "lucide-solid/icons/chevron-right";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import Brain from "lucide-solid/icons/brain";
import { translate } from "../../foundation/i18n/translate";
import { formatThinkingDuration } from "./durations";
import { useTranscriptList } from "./listContext";
import type { ThinkingRow } from "./rowTypes";
import { useNow } from "./useNow";

const PREVIEW_CHARS = 42;

export function firstLinePreview(text: string): string {
  const line = text.split("\n").find((candidate) => candidate.trim() !== "")?.trim() ?? "";
  const chars = [...line];
  return chars.length > PREVIEW_CHARS ? `${chars.slice(0, PREVIEW_CHARS).join("")}…` : line;
}

export function ThinkingRowView(props: { row: ThinkingRow; grouped?: boolean }): JSX.Element {
  const { store, noteToggle } = useTranscriptList();
  const message = createMemo(() => store.useMessage(props.row.messageId), undefined, { equals: false });
  const part = () => {
    const found = message()?.parts.find((p) => p.id === props.row.partId);
    return found?.kind === "thinking" ? found : undefined;
  };
  const live = () => Boolean(message()?.streaming) && part()?.endedAt === undefined;
  const now = useNow(live, 200);
  const duration = () => {
    const started = part()?.startedAt;
    if (started === undefined) return null;
    const end = part()?.endedAt ?? now();
    return formatThinkingDuration(end - started);
  };
  const open = () => store.thinkingExpanded(props.row.id) !== (store.verbosity() === "expanded");
  const toggle = () => {
    noteToggle();
    store.toggleThinking(props.row.id);
  };
  const header = () => {
    const value = duration();
    if (value === null) return translate("session.thinking");
    return translate(live() ? "session.thinkingLive" : "session.thinkingDone", { duration: value });
  };
  return (
    <div class="tovu-thinking-row flex flex-col gap-1 text-sm text-muted" classList={{ "px-1": !props.grouped }} data-thinking={props.row.id}>
      <button type="button" class="flex min-w-0 items-center gap-1.5 text-left hover:text-fg" aria-expanded={open()} onClick={toggle}>
        <Show when={live()} fallback={<Brain class="h-3.5 w-3.5 shrink-0" aria-hidden="true" />}>
          <LoaderCircle class="h-3.5 w-3.5 shrink-0 animate-spin" aria-hidden="true" />
        </Show>
        <span class="shrink-0">{header()}</span>
        <Show when={!open()}><span class="min-w-0 truncate opacity-80">{firstLinePreview(part()?.text ?? "")}</span></Show>
        <ChevronRight class="h-3.5 w-3.5 shrink-0 transition-transform" classList={{ "rotate-90": open() }} aria-hidden="true" />
      </button>
      <Show when={open()}>
        <div class="whitespace-pre-wrap border-l-2 border-panel-3 pl-3 text-[0.95em] leading-relaxed" data-thinking-text>{part()?.text ?? ""}</div>
      </Show>
    </div>
  );
}
