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

export function OutputBlock(props: OutputBlockProps): JSX.Element {
  const [expanded, setExpanded] = createSignal(false);
  const lines = createMemo(() => splitLines(props.text));
  const shown = createMemo(() => visibleLines(lines().map((text, index) => ({ text, index })), expanded()));
  const first = () => (typeof props.lineNumbers === "number" ? props.lineNumbers : 1);
  const Line = (line: { text: string; index: number }) => (
    <div class="tovu-output-line">
      <Show when={props.lineNumbers}><span class="tovu-line-number">{first() + line.index}</span></Show>
      <span>{line.text === "" ? " " : line.text}</span>
    </div>
  );
  return (
    <Show when={props.text !== ""}>
      <div class={`tovu-output py-1 ${props.plain ? "tovu-plain" : ""} ${props.class ?? ""}`} data-output-lines={lines().length}>
        <div data-part="head"><For each={shown().head}>{Line}</For></div>
        <Show when={shown().omitted > 0}>
          <div class="tovu-output-note" data-part="note">{translate("session.outputTruncated", { count: lines().length })}</div>
          <div data-part="tail"><For each={shown().tail}>{Line}</For></div>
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
