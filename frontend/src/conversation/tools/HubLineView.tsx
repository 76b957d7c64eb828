// The hub line of a "hub" call: verb and target, payload, intent and outcome; faded when it is
// noise; the output follows for the verbs that read something.
import { Show, type JSX } from "solid-js";
import { translate } from "../../foundation/i18n/translate";
import { isRecord } from "../session/engineEvent";
import type { ToolRecord } from "../session/records";
import { hubLine, type HubOutcome } from "./hubLine";
import { OutputBlock } from "./OutputBlock";
import { resultText } from "./resultText";

function outcomeText(outcome: HubOutcome): string {
  if ("text" in outcome) return outcome.text;
  const text = translate(`session.tool.hubR.${outcome.key}`, { n: outcome.n });
  return outcome.extra ? `${text} ${outcome.extra}` : text;
}

const TONES = { ok: "text-success", failed: "text-danger", pending: "text-warning", faded: "text-muted" } as const;

export function HubLineView(props: { record: ToolRecord }): JSX.Element {
  const text = () => resultText(props.record);
  const line = () => hubLine(props.record, text());
  const waiting = () => props.record.status === "running" && isRecord(props.record.args) && props.record.args.op === "wait";
  return (
    <div class="tovu-hub flex flex-col gap-1 text-xs" classList={{ "tovu-faded": line().noise }} data-hub-verb={line().verb} data-noise={line().noise ? "" : undefined}>
      <div class="flex flex-wrap items-baseline gap-x-2">
        <span class="font-medium">{translate(`session.tool.hubV.${line().verb}`, { target: line().target })}</span>
        <Show when={line().payload}><span class="min-w-0 truncate text-muted">{line().payload}</span></Show>
        <Show when={line().intent}><span class="text-muted italic">{line().intent}</span></Show>
        <Show when={waiting()} fallback={
          <Show when={line().outcome}>{(outcome) => <span class={TONES[line().tone]} data-hub-outcome>{outcomeText(outcome())}</span>}</Show>
        }>
          <span class="text-muted" data-hub-outcome>{translate("session.tool.hubWaiting")}</span>
        </Show>
      </div>
      <Show when={line().showOutput && !line().noise && text().trim() !== ""}>
        <OutputBlock text={text()} />
      </Show>
    </div>
  );
}
