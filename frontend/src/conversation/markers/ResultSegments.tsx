// Parsed background results: Markdown outputs, plain-text reasons and errors, and the note under
// a preview that the agent got the whole output.
import { For, Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { MarkdownView } from "../markdown/MarkdownView";
import type { ResultSegment } from "./backgroundResult";

export function ResultSegments(props: { segments: readonly ResultSegment[]; resolvePath?: (path: string) => string }): JSX.Element {
  return (
    <div class="tovu-result-segments flex flex-col gap-2 text-sm">
      <For each={props.segments}>
        {(item) => (
          <Show when={item.format === "markdown"} fallback={<div class="whitespace-pre-wrap text-muted" data-segment="text">{item.text}</div>}>
            <div data-segment="markdown">
              <MarkdownView source={item.text} resolvePath={props.resolvePath} />
              <Show when={item.truncated}><div class="text-xs text-muted">{translate("session.background.previewOnly")}</div></Show>
            </div>
          </Show>
        )}
      </For>
    </div>
  );
}
