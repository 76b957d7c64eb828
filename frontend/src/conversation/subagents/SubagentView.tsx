// The read-only view of one subagent's conversation (route "/session/:id/sub/:subagentId"), fed
// by the parent session's events while the parent's store is leased, and the read-only view of
// a compaction's archived history (route "/session/:id/archive/:compactionId").
import { useNavigate, useParams } from "@solidjs/router";
import ArrowLeft from "lucide-solid/icons/arrow-left";
import ChevronRight from "lucide-solid/icons/chevron-right";
import { createResource, createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { agentApi } from "../../foundation/engine";
import { createSessionRuntimeOperationId } from "../../foundation/engine/ids";
import { translate } from "../../foundation/i18n";
import type { SessionRuntimeStore } from "../session";
import type { SubagentRecord } from "../session/records";
import { acquireSessionStore, addSessionEventTap } from "../session/manager";
import { dollars } from "../dock/usageText";
import { keyed } from "../sessionPage/keyed";
import { routeId, sessionPath } from "../sessionPage/sessionPaths";
import { MessageList } from "../transcript";
import { createArchiveStore, createSubagentStore } from "./readOnlyStores";
import { elapsedMs, elapsedText } from "./subagentModel";
import { subagentTapAction } from "./subagentTap";

export const LIVE_HOLD_INTERVAL_MS = 20_000;
const INIT_TOOLS_SHOWN = 8;

const isNestedView = (sessionId: string) => sessionId.includes("__");

function BackButton(props: { label: string; onClick: () => void; wide?: boolean }): JSX.Element {
  return (
    <button
      type="button"
      class={`inline-flex items-center gap-1.5 rounded-md text-xs text-muted hover:bg-panel-2 hover:text-fg ${props.wide ? "h-8 self-center px-3" : "h-8 w-8 justify-center"}`}
      title={props.label}
      aria-label={props.label}
      onClick={props.onClick}
    >
      <ArrowLeft size={14} />
      <Show when={props.wide}>{props.label}</Show>
    </button>
  );
}

/** Keeps a subagent live in the engine while its view is open: at once, then every 20 s. */
function holdLive(sessionId: string): () => void {
  const leaseId = createSessionRuntimeOperationId();
  const hold = () => void agentApi.holdSubagentLive!(sessionId, leaseId).catch(() => {});
  hold();
  const timer = setInterval(hold, LIVE_HOLD_INTERVAL_MS);
  return () => {
    clearInterval(timer);
    void agentApi.releaseSubagentLive!(sessionId, leaseId).catch(() => {});
  };
}

interface InitBrief {
  task?: string;
  tools?: unknown[];
  systemPrompt?: string;
  outputSchema?: unknown;
}

const toolName = (tool: unknown) => (typeof tool === "string" ? tool : typeof (tool as { name?: unknown })?.name === "string" ? (tool as { name: string }).name : "");

function InitBriefCard(props: { brief: InitBrief; name: string }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const tools = () => (props.brief.tools ?? []).map(toolName).filter(Boolean);
  const chars = () => ((props.brief.systemPrompt ?? "").length / 1000).toFixed(1);
  return (
    <section class="mx-4 mt-3 flex flex-col gap-1.5 rounded-md border border-panel-2 bg-panel px-3 py-2 text-xs" data-testid="subagent-init">
      <div class="flex items-center gap-2">
        <span class="font-medium">{translate("session.init.title", { name: props.name })}</span>
        <span class="rounded bg-panel-2 px-1.5 py-0.5 text-[10px] text-muted">{translate("session.init.readonly")}</span>
      </div>
      <Show when={props.brief.task}><div class="whitespace-pre-wrap">{props.brief.task}</div></Show>
      <Show when={tools().length > 0}>
        <div class="flex flex-wrap items-center gap-1 text-muted">
          <For each={tools().slice(0, INIT_TOOLS_SHOWN)}>{(tool) => <span class="rounded bg-panel-2 px-1.5 py-0.5 font-mono text-[10px]">{tool}</span>}</For>
          <span>{translate("session.init.toolsCount", { count: tools().length })}</span>
        </div>
      </Show>
      <button type="button" class="flex items-center gap-1 self-start text-muted hover:text-fg" aria-expanded={open()} onClick={() => setOpen(!open())}>
        <ChevronRight size={12} class={open() ? "rotate-90" : ""} />
        {open()
          ? translate("session.notice.collapse")
          : translate(props.brief.outputSchema !== undefined ? "session.init.foldWithSchema" : "session.init.foldNoSchema", { chars: chars() })}
      </button>
      <Show when={open()}>
        <pre class="max-h-[320px] overflow-auto whitespace-pre-wrap rounded bg-canvas p-2 font-mono text-[11px]">{props.brief.systemPrompt ?? ""}</pre>
        <Show when={props.brief.outputSchema !== undefined}>
          <div class="text-muted">outputSchema</div>
          <pre class="max-h-[240px] overflow-auto rounded bg-canvas p-2 font-mono text-[11px]">{JSON.stringify(props.brief.outputSchema, null, 2)}</pre>
        </Show>
      </Show>
    </section>
  );
}

function SubagentHeader(props: { record: SubagentRecord | undefined; subagentId: string; onBack: () => void }): JSX.Element {
  const [now, setNow] = createSignal(Date.now());
  const timer = setInterval(() => !document.hidden && setNow(Date.now()), 1000);
  onCleanup(() => clearInterval(timer));
  const record = () => props.record;
  const name = () => {
    const r = record();
    const pick = [r?.title, r?.agentName, r?.name].find((value) => typeof value === "string" && value.trim() !== "");
    return (pick as string | undefined) ?? props.subagentId;
  };
  const tokens = () => {
    const r = record();
    if (typeof r?.contextTokens === "number") return `${(r.contextTokens / 1000).toFixed(1)}k ctx`;
    if (typeof r?.tokens === "number") return `${(r.tokens / 1000).toFixed(1)}k tok`;
    return null;
  };
  const elapsed = () => (record() ? elapsedMs(record()!, now()) : null);
  return (
    <header class="flex h-12 shrink-0 items-center gap-2 border-b border-panel-2 px-3 text-xs" data-testid="subagent-header">
      <BackButton label={translate("subagent.backToParent")} onClick={props.onBack} />
      <span class="min-w-0 truncate text-sm font-medium">{name()}</span>
      <span class="shrink-0 rounded bg-panel-2 px-1.5 py-0.5 text-[10px] text-muted">{translate("subagent.readonlyBadge")}</span>
      <span class="ml-auto flex shrink-0 items-center gap-3 tabular-nums text-muted">
        <Show when={elapsed() !== null}><span>{elapsedText(elapsed()!)}</span></Show>
        <Show when={tokens()}><span>{tokens()}</span></Show>
        <Show when={typeof record()?.cost === "number"}><span>{dollars(record()!.cost as number)}</span></Show>
        <Show when={typeof record()?.model === "string"}><span>{record()!.model as string}</span></Show>
      </span>
    </header>
  );
}

export function SubagentPage(props: { sessionId: string; subagentId: string }): JSX.Element {
  const navigate = useNavigate();
  const { sessionId, subagentId } = props;
  const nested = isNestedView(sessionId);
  const parent = nested ? null : acquireSessionStore(sessionId);
  const store = createSubagentStore(sessionId, subagentId);
  void store.loadInitial();
  onCleanup(() => {
    store.dispose();
    parent?.release();
  });
  if (parent) {
    onCleanup(
      addSessionEventTap(sessionId, (event) => {
        const action = subagentTapAction(event, subagentId, store.sessionId);
        if (action?.kind === "apply") store.applyEvent(action.event);
        else if (action?.kind === "reload") void store.loadInitial({ keepLocalMissing: false });
      }),
    );
    onCleanup(holdLive(sessionId));
  }
  const [brief] = createResource(
    () => (nested ? null : subagentId),
    (id) => agentApi.getSubagentInit!(sessionId, id).then((answer: unknown) => (answer && typeof answer === "object" ? (answer as InitBrief) : null)).catch(() => null),
  );

  const record = () => parent?.store.useSubagent(subagentId);
  const running = () => record()?.status === "running";
  const ended = () => Boolean(record()) && !running();
  const summary = () => (typeof record()?.summary === "string" ? (record()!.summary as string) : "");
  const back = () => navigate(sessionPath(sessionId));
  const empty = () => store.timeline().length === 0 && !store.loadingInitial();

  return (
    <div class="flex h-full min-h-0 flex-col bg-canvas text-fg" data-testid="subagent-view" data-subagent={subagentId}>
      <SubagentHeader record={record()} subagentId={subagentId} onBack={back} />
      <Show when={brief()}>{(b) => <InitBriefCard brief={b()} name={String(record()?.title ?? record()?.agentName ?? record()?.name ?? subagentId)} />}</Show>
      <Show
        when={!empty()}
        fallback={
          <div class="flex flex-1 flex-col gap-2 px-4 py-6 text-xs text-muted" data-testid="subagent-empty">
            <p>{translate("subagent.noMessages")}</p>
            <Show when={typeof record()?.lastText === "string" && record()!.lastText}>
              <p>
                {translate("session.subagent.lastOutput")}
                <span class="text-fg">{record()!.lastText as string}</span>
              </p>
            </Show>
            <Show when={summary()}><p class="whitespace-pre-wrap text-fg">{summary()}</p></Show>
          </div>
        }
      >
        <div class="flex min-h-0 flex-1 flex-col">
          <MessageList store={store} tailBusy={running()} />
        </div>
      </Show>
      <Show when={ended() && summary() && !empty()}>
        <details class="mx-4 mb-2 rounded-md border border-panel-2 px-3 py-2 text-xs" data-testid="subagent-summary">
          <summary class="cursor-pointer text-muted">{translate("subagent.summary")}</summary>
          <p class="mt-1 whitespace-pre-wrap">{summary()}</p>
        </details>
      </Show>
      <div class="flex shrink-0 justify-center py-2">
        <BackButton label={translate("subagent.backToParent")} onClick={back} wide />
      </div>
    </div>
  );
}

export function ArchivePage(props: { sessionId: string; compactionId: string }): JSX.Element {
  const navigate = useNavigate();
  const store: SessionRuntimeStore = createArchiveStore(props.sessionId, props.compactionId);
  void store.loadInitial();
  onCleanup(() => store.dispose());
  const back = () => navigate(sessionPath(props.sessionId));
  return (
    <div class="flex h-full min-h-0 flex-col bg-canvas text-fg" data-testid="archive-view">
      <header class="flex h-12 shrink-0 items-center gap-2 border-b border-panel-2 px-3 text-xs">
        <BackButton label={translate("archive.backToSession")} onClick={back} />
        <span class="text-sm font-medium">{translate("archive.title")}</span>
        <span class="rounded bg-panel-2 px-1.5 py-0.5 text-[10px] text-muted">{translate("archive.readonlyBadge")}</span>
      </header>
      <p class="px-4 pt-2 text-xs text-muted">{translate("archive.note")}</p>
      <Show
        when={store.loadingInitial() || store.timeline().length > 0}
        fallback={<p class="flex-1 px-4 py-6 text-xs text-muted">{translate("archive.noMessages")}</p>}
      >
        <div class="flex min-h-0 flex-1 flex-col">
          <MessageList store={store} />
        </div>
      </Show>
      <div class="flex shrink-0 justify-center py-2">
        <BackButton label={translate("archive.backToSession")} onClick={back} wide />
      </div>
    </div>
  );
}

/** A route view made anew for every pair of ids ("/session/:id/<kind>/:second"). */
function keyedByIds(second: "subagentId" | "compactionId", make: (sessionId: string, secondId: string) => JSX.Element): JSX.Element {
  const params = useParams<Record<string, string>>();
  return keyed(
    () => (params.id && params[second] ? JSON.stringify([params.id, params[second]]) : ""),
    (key) => {
      const [sessionId, secondId] = JSON.parse(key) as [string, string];
      return make(routeId(sessionId), routeId(secondId));
    },
  );
}

export const SubagentView = (): JSX.Element => keyedByIds("subagentId", (sessionId, subagentId) => <SubagentPage sessionId={sessionId} subagentId={subagentId} />);
export const ArchiveView = (): JSX.Element => keyedByIds("compactionId", (sessionId, compactionId) => <ArchivePage sessionId={sessionId} compactionId={compactionId} />);
