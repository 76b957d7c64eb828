// A diff of a file edit: context, removed and added lines, folded beyond 60 lines.
import { createMemo, createSignal, For, Show, type JSX } from "solid-js";
import type { DiffLine } from "./diff";
import { FoldFooter } from "./OutputBlock";
import { visibleLines } from "./outputLines";
import "./tools.css";

export const DIFF_COLLAPSED_LINES = 60;

const SIGNS: Record<DiffLine["kind"], string> = { add: "+", remove: "-", context: " ", gap: " " };

const asText = (lines: readonly DiffLine[]) => lines.map((line) => `${SIGNS[line.kind]}${line.text}`).join("\n");

export function DiffBlock(props: { lines: readonly DiffLine[] }): JSX.Element {
  const [expanded, setExpanded] = createSignal(false);
  const shown = createMemo(() => visibleLines(props.lines, expanded(), DIFF_COLLAPSED_LINES));
  const Line = (line: DiffLine) => (
    <div class={`tovu-output-line tovu-diff-${line.kind}`} data-diff={line.kind}>
      <span class="tovu-line-number" style={{ "min-width": "1.5em" }}>{SIGNS[line.kind]}</span>
      <span>{line.text === "" ? " " : line.text}</span>
    </div>
  );
  return (
    <div class="tovu-output tovu-diff py-1">
      <For each={shown().head}>{Line}</For>
      <Show when={shown().omitted > 0}>
        <For each={shown().tail}>{Line}</For>
      </Show>
      <FoldFooter
        folded={shown().folded}
        expanded={expanded()}
        total={props.lines.length}
        limit={DIFF_COLLAPSED_LINES}
        onToggle={() => setExpanded((value) => !value)}
        copy={() => asText(props.lines)}
      />
    </div>
  );
}
