// The small marker cards: branch summaries, meta changes, slash-command output, injected rules
// and items of unknown kinds (a "terminal:" fallback reads as an error).
import { createSignal, Match, Show, Switch, type JSX } from "solid-js";
import Brain from "lucide-solid/icons/brain";
import Cpu from "lucide-solid/icons/cpu";
import Gauge from "lucide-solid/icons/gauge";
import GitBranch from "lucide-solid/icons/git-branch";
import Layers from "lucide-solid/icons/layers";
import ScrollText from "lucide-solid/icons/scroll-text";
import SquareTerminal from "lucide-solid/icons/square-terminal";
import FileQuestion from "lucide-solid/icons/file-question-mark";
import TriangleAlert from "lucide-solid/icons/triangle-exclamation-point";
import { translate } from "../../foundation/i18n/translate";
import { isRecord } from "../session/engineEvent";
import { OutputBlock } from "../tools/OutputBlock";
import { Chevron } from "../tools/rowParts";
import { PLATFORM_PROVIDER } from "./errorForms";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function Fold(props: { label: JSX.Element; icon?: JSX.Element; defaultOpen?: boolean; children: JSX.Element; attr?: string; class?: string }): JSX.Element {
  const [open, setOpen] = createSignal(props.defaultOpen ?? false);
  return (
    <div class={`flex flex-col gap-1.5 rounded-lg border border-panel-3 bg-panel px-3 py-2 text-sm ${props.class ?? ""}`} data-card={props.attr}>
      <button type="button" class="flex min-w-0 items-center gap-2 text-left" aria-expanded={open()} onClick={() => setOpen((value) => !value)}>
        {props.icon}
        <span class="min-w-0 flex-1 truncate font-medium">{props.label}</span>
        <Chevron open={open()} />
      </button>
      <Show when={open()}>{props.children}</Show>
    </div>
  );
}

export interface BranchSummaryCardProps {
  summary: unknown;
  details?: unknown;
  /** The message the branch was cut from, when it is still in the transcript. */
  fromMessageId?: string | null;
  onJump?: (messageId: string) => void;
}

/** Scrolls a transcript message into the middle of the view. */
export function scrollToMessage(messageId: string): void {
  const target = document.querySelector(`[data-message-id="${CSS.escape(messageId)}"]`);
  target?.scrollIntoView({ block: "center", behavior: "smooth" });
}

export function BranchSummaryCard(props: BranchSummaryCardProps): JSX.Element {
  return (
    <Fold attr="branch-summary" icon={<GitBranch size={14} class="text-muted" />} label={translate("session.branchSummary")}>
      <div class="flex flex-col gap-2 text-xs">
        <div class="whitespace-pre-wrap">{text(props.summary)}</div>
        <Show when={props.details !== undefined && props.details !== null}>
          <OutputBlock text={JSON.stringify(props.details, null, 2)} />
        </Show>
        <Show when={props.fromMessageId}>
          {(id) => (
            <button type="button" class="self-start text-accent hover:underline" onClick={() => (props.onJump ?? scrollToMessage)(id())}>
              {translate("session.branchSummaryJump")}
            </button>
          )}
        </Show>
      </div>
    </Fold>
  );
}

function providerLabel(provider: string): string {
  return provider === PLATFORM_PROVIDER ? "Zuvi AI" : provider;
}

/** "<provider label>/<model>" of a model value "provider/model". */
export function modelValueText(value: string): string {
  const cut = value.indexOf("/");
  return cut > 0 ? `${providerLabel(value.slice(0, cut))}/${value.slice(cut + 1)}` : value;
}

export function metaText(marker: Record<string, unknown>): string {
  const value = text(marker.value);
  const thinking = (level: string) => translate("session.meta.thinking", { value: translate(`thinking.${level}`) });
  switch (marker.metaKind) {
    case "model": {
      const model = translate("session.meta.model", { value: modelValueText(value) });
      return text(marker.thinkingLevel) ? `${model} · ${thinking(text(marker.thinkingLevel))}` : model;
    }
    case "thinking_level": return thinking(value);
    case "service_tier": return translate("session.meta.serviceTier", { value });
    case "mode": return translate("session.meta.mode", { value });
    default: return "";
  }
}

export function MetaLine(props: { marker: Record<string, unknown> }): JSX.Element {
  const icon = () => {
    switch (props.marker.metaKind) {
      case "model": return <Cpu size={12} />;
      case "thinking_level": return <Brain size={12} />;
      case "service_tier": return <Gauge size={12} />;
      default: return <Layers size={12} />;
    }
  };
  return (
    <Show when={metaText(props.marker)}>
      <div class="tovu-meta-line flex items-center justify-center gap-1.5 text-xs text-muted" data-meta={text(props.marker.metaKind)}>
        {icon()}
        <span>{metaText(props.marker)}</span>
      </div>
    </Show>
  );
}

export function CommandCard(props: { command: unknown; output: unknown; defaultOpen?: boolean }): JSX.Element {
  return (
    <Fold attr="command" defaultOpen={props.defaultOpen ?? true} icon={<SquareTerminal size={14} class="text-muted" />} label={<span class="font-mono">{text(props.command)}</span>}>
      <OutputBlock text={text(props.output)} />
    </Fold>
  );
}

export function RulesLine(props: { rules: unknown }): JSX.Element {
  const rules = () => (Array.isArray(props.rules) ? props.rules.map((rule) => (isRecord(rule) ? text(rule.name ?? rule.id) : String(rule))).filter(Boolean) : [text(props.rules)].filter(Boolean));
  return (
    <div class="tovu-rules-line flex items-center justify-center gap-1.5 text-xs text-muted" data-rules>
      <ScrollText size={12} />
      {translate("session.ttsr.injected", { rules: rules().join("、") })}
    </div>
  );
}

const FALLBACK_JSON_LIMIT = 2048;

export const isBranchSummaryLabel = (label: unknown): boolean => label === "branch_summary" || label === "branchSummary" || label === "role:branchSummary";

export function FallbackCard(props: { label: unknown; data?: unknown }): JSX.Element {
  const label = () => text(props.label) || "fallback";
  const json = () => {
    const value = JSON.stringify(props.data ?? null, null, 2) ?? "";
    return value.length > FALLBACK_JSON_LIMIT ? `${value.slice(0, FALLBACK_JSON_LIMIT)}…` : value;
  };
  const data = () => (isRecord(props.data) ? props.data : {});
  return (
    <Switch
      fallback={
        <Fold attr="fallback" icon={<FileQuestion size={14} class="text-muted" />} label={translate("session.fallback.unknown", { type: label() })}>
          <OutputBlock text={json()} />
        </Fold>
      }
    >
      <Match when={label().startsWith("terminal:")}>
        <div class="tovu-error-card flex flex-col gap-1 rounded-lg border border-danger/40 bg-danger/5 p-3 text-sm" data-card="terminal">
          <div class="flex items-center gap-2 font-medium text-danger" data-error-title><TriangleAlert size={14} />{translate("session.error.title")}</div>
          <div class="whitespace-pre-wrap" data-terminal-text>{label().slice("terminal:".length)}</div>
          <Show when={text(data().message)}><div class="whitespace-pre-wrap text-xs text-muted">{text(data().message)}</div></Show>
        </div>
      </Match>
      <Match when={isBranchSummaryLabel(props.label)}>
        <BranchSummaryCard summary={data().summary} details={data().details} />
      </Match>
    </Switch>
  );
}
