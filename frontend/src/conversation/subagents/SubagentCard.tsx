// A subagent's card, in the task rows of the transcript and in the dock's panel: status, name,
// totals of the subagent and its descendants, the nested rows, stop and open.
import { useNavigate } from "@solidjs/router";
import Check from "lucide-solid/icons/check";
import ChevronRight from "lucide-solid/icons/chevron-right";
import CircleStop from "lucide-solid/icons/circle-stop";
import Maximize2 from "lucide-solid/icons/maximize-2";
import X from "lucide-solid/icons/x";
import { createEffect, createSignal, For, onCleanup, Show, type JSX } from "solid-js";
import { agentApi } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import { showToast } from "../../foundation/ui";
import { IdentityMark } from "../identity";
import type { SubagentCardProps } from "../seams";
import type { SessionRuntimeStore } from "../session";
import type { SubagentRecord } from "../session/records";
import { subagentPath } from "../sessionPage/sessionPaths";
import {
  contextTokensText, depthBelow, descendantsOf, dotsOf, elapsedMs, elapsedText, subagentActivity, subagentLabels, subagentStatus,
  totalToolCount, type StatusTone,
} from "./subagentModel";

const TONE_CLASS: Record<StatusTone, string> = { success: "text-success", danger: "text-danger", running: "text-accent" };
const DOT_CLASS: Record<StatusTone, string> = { success: "bg-success", danger: "bg-danger", running: "bg-accent animate-pulse" };

export function StatusMark(props: { tone: StatusTone }): JSX.Element {
  return (
    <span class={`inline-flex h-3.5 w-3.5 shrink-0 items-center justify-center ${TONE_CLASS[props.tone]}`} aria-hidden="true">
      <Show when={props.tone === "running"} fallback={props.tone === "success" ? <Check size={12} /> : <X size={12} />}>
        <span class="h-2 w-2 animate-pulse rounded-full bg-accent" />
      </Show>
    </span>
  );
}

/** Wall-clock seconds while `active` and the page is visible. */
function useTicker(active: () => boolean): () => number {
  const [now, setNow] = createSignal(Date.now());
  createEffect(() => {
    if (!active()) return;
    const timer = setInterval(() => !document.hidden && setNow(Date.now()), 1000);
    onCleanup(() => clearInterval(timer));
  });
  return now;
}

export { subagentPath };

export function SubagentCard(props: { subagentId: string; store: SessionRuntimeStore; variant: "inline" | "panel"; onOpenDetails?: () => void }): JSX.Element {
  const navigate = useNavigate();
  const record = () => props.store.useSubagent(props.subagentId);
  const descendants = () => descendantsOf(props.subagentId, props.store.subagentList());
  const [open, setOpen] = createSignal(true);
  const [stopping, setStopping] = createSignal(false);
  const running = () => record()?.status === "running";
  const now = useTicker(running);

  const openDetails = (subagentId = props.subagentId) => {
    props.onOpenDetails?.();
    navigate(subagentPath(props.store.sessionId, subagentId));
  };
  const stop = async () => {
    if (stopping()) return;
    setStopping(true);
    try {
      await agentApi.subagentAbort!(props.store.sessionId, props.subagentId);
    } catch {
      showToast(translate("session.subagent.abortFailed"), "error");
    } finally {
      setStopping(false);
    }
  };

  return (
    <Show when={record()}>
      {(subagent) => {
        const status = () => subagentStatus(subagent().status);
        const labels = () => subagentLabels(subagent());
        const statusText = () => translate(status().key as "session.subagent.running");
        const activity = () => subagentActivity(subagent(), statusText(), (tool) => translate("session.subagent.runningTool", { tool }));
        const elapsed = () => elapsedMs(subagent(), now());
        const tokens = () => contextTokensText(subagent());
        const dots = () => dotsOf(descendants());
        return (
          <div
            class={`flex flex-col gap-1 rounded-md border border-panel-2 px-2.5 py-2 text-xs ${props.variant === "panel" ? "bg-canvas" : "bg-panel"}`}
            title={translate("session.subagent.openTip")}
            data-subagent-card={props.subagentId}
            data-status={subagent().status}
            onDblClick={() => openDetails()}
          >
            <div class="flex items-center gap-1.5">
              <StatusMark tone={status().tone} />
              <IdentityMark identity={String(subagent().identity ?? labels().name)} size={12} />
              <span class="min-w-0 truncate font-medium">
                {labels().name}
                <Show when={labels().role}><span class="font-normal text-muted"> · {labels().role}</span></Show>
              </span>
              <span class="ml-auto flex shrink-0 items-center gap-2 tabular-nums text-muted">
                <span title={translate("session.subagent.toolCalls", { count: totalToolCount(subagent(), descendants()) })} data-testid="subagent-tool-total">
                  {totalToolCount(subagent(), descendants())}
                </span>
                <Show when={elapsed() !== null}><span>{elapsedText(elapsed()!)}</span></Show>
                <Show when={tokens()}>{(t) => <span title={translate("session.subagent.contextTip")}>{t().value}</span>}</Show>
              </span>
              <Show when={running()}>
                <button
                  type="button"
                  class="rounded p-0.5 text-muted hover:bg-panel-2 hover:text-danger disabled:opacity-40"
                  title={translate("session.subagent.stopTip")}
                  aria-label={translate("session.subagent.stopTip")}
                  disabled={stopping()}
                  data-action="stop"
                  onClick={(event) => {
                    event.stopPropagation();
                    void stop();
                  }}
                >
                  <CircleStop size={13} />
                </button>
              </Show>
              <button
                type="button"
                class="rounded p-0.5 text-muted hover:bg-panel-2 hover:text-fg"
                title={translate("session.subagent.openTip")}
                aria-label={translate("session.subagent.openDetails")}
                data-action="open"
                onClick={() => openDetails()}
              >
                <Maximize2 size={12} />
              </button>
            </div>
            <Show when={labels().task}>
              <div class="truncate text-muted" title={activity() !== statusText() ? `${labels().task}\n${activity()}` : labels().task}>
                {labels().task}
              </div>
            </Show>
            <div class="truncate text-muted/80" data-testid="subagent-activity">{activity()}</div>
            <Show when={descendants().length > 0}>
              <button
                type="button"
                class="flex items-center gap-1 self-start rounded px-1 py-0.5 text-muted hover:bg-panel-2"
                aria-expanded={open()}
                aria-label={`${translate(open() ? "session.subagent.collapse" : "session.subagent.expand")} · ${translate("session.subagent.children", { count: descendants().length })}`}
                data-testid="subagent-fold"
                onClick={() => setOpen(!open())}
              >
                <ChevronRight size={12} class={open() ? "rotate-90" : ""} />
                <For each={dots().dots}>{(tone) => <span class={`h-1.5 w-1.5 rounded-full ${DOT_CLASS[tone]}`} data-dot={tone} />}</For>
                <Show when={dots().more > 0}><span>+{dots().more}</span></Show>
              </button>
              <Show when={open()}>
                <For each={descendants()}>{(child) => <NestedRow child={child} parentId={props.subagentId} onOpen={openDetails} />}</For>
              </Show>
            </Show>
          </div>
        );
      }}
    </Show>
  );
}

function NestedRow(props: { child: SubagentRecord; parentId: string; onOpen: (id: string) => void }): JSX.Element {
  const labels = () => subagentLabels(props.child);
  return (
    <button
      type="button"
      class="flex items-center gap-1.5 rounded px-1 py-0.5 text-left hover:bg-panel-2"
      style={{ "padding-left": `${12 * depthBelow(props.parentId, props.child.subagentId)}px` }}
      data-nested-subagent={props.child.subagentId}
      onClick={() => props.onOpen(props.child.subagentId)}
    >
      <StatusMark tone={subagentStatus(props.child.status).tone} />
      <span class="truncate">{labels().name}</span>
      <Show when={labels().role}><span class="text-muted">· {labels().role}</span></Show>
      <Show when={labels().task}><span class="min-w-0 truncate text-muted">{labels().task}</span></Show>
    </button>
  );
}

/** The card as the transcript's seam takes it (the store comes typed as unknown there); without
 * a store (a gallery of seam faces) there is nothing to show. */
export const SubagentCardForSeam = (props: SubagentCardProps): JSX.Element => (
  <Show when={props.store}>
    <SubagentCard subagentId={props.subagentId} store={props.store as SessionRuntimeStore} variant={props.variant} onOpenDetails={props.onOpenDetails} />
  </Show>
);
