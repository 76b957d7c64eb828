// A result as the card shows it: a one-line summary for structured data (with its raw text on
// request), else the output block.
import { createSignal, Match, Show, Switch, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { OutputBlock } from "./OutputBlock";
import { resultText, summarizeResult, stripTerminalCodes, type ToolOutcome } from "./resultText";

const SUMMARY_KEYS = 4;

export function resultSummaryText(summary: NonNullable<ReturnType<typeof summarizeResult>>): string {
  if (summary.kind === "array") return translate("session.tool.resultArraySummary", { count: summary.count });
  const keys = summary.keys.slice(0, SUMMARY_KEYS).join("、");
  return translate(summary.keys.length > SUMMARY_KEYS ? "session.tool.resultObjectSummaryMore" : "session.tool.resultObjectSummary", { count: summary.count, keys });
}

export interface ResultViewProps {
  record: ToolOutcome;
  lineNumbers?: boolean | number;
  terminal?: boolean;
}

export function ResultView(props: ResultViewProps): JSX.Element {
  const [raw, setRaw] = createSignal(false);
  const summary = () => (props.record.status === "error" ? null : summarizeResult(props.record.result));
  const text = () => {
    const value = resultText(props.record);
    return props.terminal ? stripTerminalCodes(value) : value;
  };
  return (
    <Switch>
      <Match when={props.record.status === "error"}>
        <OutputBlock text={text()} class="text-danger" plain={props.terminal} />
      </Match>
      <Match when={summary()}>
        {(found) => (
          <div class="tovu-result-summary flex flex-col gap-1 text-xs">
            <div class="flex items-center gap-2 text-muted">
              <span data-result-summary>{resultSummaryText(found())}</span>
              <button type="button" class="text-accent hover:underline" onClick={() => setRaw((value) => !value)}>
                {raw() ? translate("session.notice.collapse") : translate("session.tool.rawData")}
              </button>
            </div>
            <Show when={raw()}><OutputBlock text={JSON.stringify(props.record.result, null, 2)} /></Show>
          </div>
        )}
      </Match>
      <Match when={true}>
        <OutputBlock text={text()} lineNumbers={props.lineNumbers} plain={props.terminal} />
      </Match>
    </Switch>
  );
}
