// A compaction: automatic or manual, how far the context shrank, its summaries on request, and a
// way into the archived history from before it.
import { createSignal, Show, type JSX } from "solid-js";
import Archive from "lucide-solid/icons/archive";
import Layers from "lucide-solid/icons/layers";
import { translate } from "../../foundation/i18n/translate";
import { Chevron } from "../tools/rowParts";
import { finiteNumber, savedPercent, tokenChange } from "./compaction";
import { archivePath } from "../sessionPage/sessionPaths";
import { useOptionalNavigate } from "./navigation";

export interface CompactionCardProps {
  sessionId: string;
  reason?: unknown;
  tokensBefore?: unknown;
  tokensAfter?: unknown;
  shortSummary?: unknown;
  summary?: unknown;
  /** The compaction's archive (the marker's `historyId`). */
  archiveId?: unknown;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function CompactionCard(props: CompactionCardProps): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const navigate = useOptionalNavigate();
  const before = () => finiteNumber(props.tokensBefore);
  const after = () => finiteNumber(props.tokensAfter);
  const change = () => tokenChange(before(), after()) ?? text(props.reason);
  const percent = () => savedPercent(before(), after());
  const hasSummary = () => text(props.shortSummary) !== "" || text(props.summary) !== "";
  const archive = () => (typeof props.archiveId === "string" || typeof props.archiveId === "number" ? String(props.archiveId) : "");
  return (
    <div class="tovu-compaction-card flex flex-col gap-1.5 rounded-lg border border-panel-3 bg-panel px-3 py-2 text-sm" data-compaction>
      <div class="flex flex-wrap items-center gap-2">
        <Layers size={14} class="text-muted" />
        <span class="font-medium">{translate(props.reason === "auto" ? "session.compactionAuto" : "session.compactionManual")}</span>
        <Show when={change()}><span class="font-mono text-xs text-muted" data-token-change>{change()}</span></Show>
        <Show when={percent() !== null}><span class="text-xs text-success" data-saved>{translate("session.compactionSaved", { percent: percent()! })}</span></Show>
        <span class="flex-1" />
        <Show when={archive()}>
          <button type="button" class="inline-flex items-center gap-1 text-xs text-accent hover:underline" onClick={() => navigate?.(archivePath(props.sessionId, archive()))}>
            <Archive size={12} />{translate("archive.openEntry")}
          </button>
        </Show>
        <Show when={hasSummary()}>
          <button type="button" class="inline-flex items-center gap-1 text-xs text-muted" aria-expanded={open()} onClick={() => setOpen((value) => !value)}>
            {translate(open() ? "session.groupCollapse" : "session.groupExpand")}<Chevron open={open()} />
          </button>
        </Show>
      </div>
      <Show when={open()}>
        <div class="flex flex-col gap-1 border-t border-panel-3 pt-2 text-xs">
          <div class="font-medium text-muted">{translate("session.compactionSummary")}</div>
          <Show when={text(props.shortSummary)}><div class="whitespace-pre-wrap">{text(props.shortSummary)}</div></Show>
          <Show when={text(props.summary)}><div class="whitespace-pre-wrap text-muted">{text(props.summary)}</div></Show>
        </div>
      </Show>
    </div>
  );
}
