// A tool's output: the first 30 lines, and on request all of them (a huge output keeps its head
// and tail around a note), with line numbers when asked and a copy of the whole text.
import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import { copyText } from "../../foundation/bridge/copyText";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui/toast";
import { splitLines, visibleLines, COLLAPSED_LINES } from "./outputLines";
import "./tools.css";

/** The footer under folded lines: how many are folded, expand or collapse, copy everything. */
export function FoldFooter(props: { folded: number; expanded: boolean; total: number; limit: number; onToggle(): void; copy(): string }): JSX.Element {
  const copy = async () => {
    const route = await copyText(props.copy());
    showToast(translate(route ? "common.copied" : "common.copyFailed"), route ? "success" : "warning");
  };
  return (
    <Show when={props.total > props.limit}>
      <div class="tovu-fold-footer flex flex-wrap items-center gap-1 px-2 py-1 text-xs text-muted">
        <Show when={!props.expanded}>
          <span data-folded={props.folded}>{translate("session.outputCollapsed", { count: props.folded })}</span>
          <span>·</span>
        </Show>
        <button type="button" class="text-accent hover:underline" onClick={() => props.onToggle()}>
          {props.expanded ? translate("session.notice.collapse") : translate("session.expandAll")}
        </button>
        <span>·</span>
        <button type="button" class="text-accent hover:underline" onClick={() => void copy()}>{translate("session.copyAllOutput")}</button>
      </div>
    </Show>
  );
}

export interface OutputBlockProps {
  text: string;
  /** Numbers the lines from this one (1 when true). */
  lineNumbers?: boolean | number;
  /** Without a panel background (terminal output). */
  plain?: boolean;
  class?: string;
}

/** A run of lines as one preformatted block, with its line numbers in a gutter beside it. */
function Lines(props: { lines: readonly string[]; first: number | null; part: string }): JSX.Element {
  return (
    <div class="tovu-output-lines flex">
      <Show when={props.first !== null}>
        <pre class="tovu-line-number" aria-hidden="true">{props.lines.map((_, index) => props.first! + index).join("\n")}</pre>
      </Show>
      <pre class="tovu-output-text" data-part={props.part} data-lines={props.lines.length}>{props.lines.join("\n")}</pre>
    </div>
  );
}

export function OutputBlock(props: OutputBlockProps): JSX.Element {
  const [expanded, setExpanded] = createSignal(false);
  const lines = createMemo(() => splitLines(props.text));
  const shown = createMemo(() => visibleLines(lines(), expanded()));
  const first = () => (props.lineNumbers ? (typeof props.lineNumbers === "number" ? props.lineNumbers : 1) : null);
  return (
    <Show when={props.text !== ""}>
      <div class={`tovu-output py-1 ${props.plain ? "tovu-plain" : ""} ${props.class ?? ""}`} data-output-lines={lines().length}>
        <Lines lines={shown().head} first={first()} part="head" />
        <Show when={shown().omitted > 0}>
          <div class="tovu-output-note" data-part="note">{translate("session.outputTruncated", { count: lines().length })}</div>
          <Lines lines={shown().tail} first={first() === null ? null : first()! + lines().length - shown().tail.length} part="tail" />
        </Show>
        <FoldFooter
          folded={shown().folded}
          expanded={expanded()}
          total={lines().length}
          limit={COLLAPSED_LINES}
          onToggle={() => setExpanded((value) => !value)}
          copy={() => props.text}
        />
      </div>
    </Show>
  );
}
