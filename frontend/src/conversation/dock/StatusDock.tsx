// The row of status chips above the session's composer: the workspace's version control, queue,
// todos, subagents, loop mode and file changes. Chips shrink to their icons from the first when
// the row is too wide; each opens its panel, one at a time.
import Bot from "lucide-solid/icons/bot";
import FileDiff from "lucide-solid/icons/file-diff";
import GitBranch from "lucide-solid/icons/git-branch";
import ListChecks from "lucide-solid/icons/list-checks";
import ListOrdered from "lucide-solid/icons/list-ordered";
import Repeat from "lucide-solid/icons/repeat";
import {
  createEffect, createMemo, createResource, createSignal, For, on, onCleanup, onMount, Show, type Component, type JSX,
} from "solid-js";
import { agentApi } from "../../foundation/engine";
import { translate } from "../../foundation/i18n";
import { coalescedBeforePaint } from "../../foundation/ui";
import { subagentPanelRequest } from "../composer/slash/runSlashAction";
import type { SessionRuntimeStore } from "../session";
import { SubagentCard } from "../subagents/SubagentCard";
import { topLevelSubagents } from "../subagents/subagentModel";
import { ChangesPanel, changeTotals, sessionChanges } from "./ChangesPanel";
import { compactedChipCount, loopChipText, subagentCounts, todoItems } from "./dockModel";
import { QueuePanel, queuedItems } from "./QueuePanel";
import { TodoPanel } from "./TodoPanel";

type PanelId = "queue" | "todo" | "agents" | "loop" | "changes";

interface Chip {
  id: string;
  panel?: PanelId;
  icon: Component<{ size?: number }>;
  detail: JSX.Element;
  tip: string;
  tone?: "success" | "warning";
  /** A dot shown beside the icon when the chip is compact (running subagents). */
  liveDot?: boolean;
}

const PANEL_GAP_ABOVE = 160;
const PANEL_MAX_HEIGHT = 420;

interface VcsEntry {
  branch?: string;
  name?: string;
  kind?: string;
  dirty?: boolean;
}

function vcsOf(answer: unknown): VcsEntry[] {
  const list = (answer as { vcs?: unknown } | null)?.vcs;
  return Array.isArray(list) ? list.filter((entry): entry is VcsEntry => Boolean(entry) && typeof entry === "object") : [];
}

function useNow(active: () => boolean): () => number {
  const [now, setNow] = createSignal(Date.now());
  createEffect(() => {
    if (!active()) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    onCleanup(() => clearInterval(timer));
  });
  return now;
}

function LoopPanel(props: { store: SessionRuntimeStore; text: string }): JSX.Element {
  const loop = () => props.store.loopSnapshot();
  const button = "rounded px-2 py-1 hover:bg-panel-2";
  return (
    <div class="flex flex-col gap-2 text-xs" data-testid="loop-panel">
      <div class="px-1 font-medium">{translate("loop.panel.title")}</div>
      <div class="px-1">{props.text}</div>
      <div class="px-1">
        <div class="text-muted">{translate("loop.panel.promptLabel")}</div>
        <div class="mt-0.5 line-clamp-4 whitespace-pre-wrap">{loop().prompt || "—"}</div>
      </div>
      <div class="flex justify-end gap-1">
        <Show when={loop().phase === "running"}>
          <button type="button" class={button} onClick={() => props.store.loopCommand("pause")}>{translate("loop.panel.pause")}</button>
        </Show>
        <Show when={loop().phase === "paused"}>
          <button type="button" class={button} onClick={() => props.store.loopCommand("resume")}>{translate("loop.panel.resume")}</button>
        </Show>
        <button type="button" class={`${button} text-danger`} onClick={() => props.store.loopCommand("")}>{translate("loop.panel.close")}</button>
      </div>
    </div>
  );
}

export function StatusDock(props: { store: SessionRuntimeStore; width?: number }): JSX.Element {
  const store = () => props.store;
  const workspace = () => {
    const value = store().meta()?.workspace;
    return typeof value === "string" && value ? value : null;
  };
  const [vcs] = createResource(workspace, (path) => agentApi.getWorkspaceVcs!({ path }).then(vcsOf).catch(() => []));
  const loopRunning = () => store().loopSnapshot().phase === "running";
  const now = useNow(loopRunning);

  const chips = createMemo<Chip[]>(() => {
    const list: Chip[] = [];
    for (const [index, entry] of (vcs.latest ?? []).entries()) {
      list.push({ id: `vcs-${index}`, icon: GitBranch, detail: `${entry.branch ?? entry.name ?? ""}${entry.dirty ? " *" : ""}`, tip: entry.kind ?? "git" });
    }
    const queued = store().queue().followUp + store().queue().steering + queuedItems(store()).filter((item) => "held" in item).length;
    if (queued > 0) list.push({ id: "queue", panel: "queue", icon: ListOrdered, detail: String(queued), tip: `${translate("session.dock.queueTip")} · ${queued}` });
    const todos = todoItems(store().todos());
    if (todos.length > 0) {
      const done = todos.filter((todo) => todo.done).length;
      list.push({
        id: "todo", panel: "todo", icon: ListChecks, detail: `${done}/${todos.length}`,
        tip: `${translate("session.dock.todoTip")} · ${done}/${todos.length}`, tone: done === todos.length ? "success" : undefined,
      });
    }
    const agents = subagentCounts(store().subagentList());
    if (agents.total > 0) {
      list.push({
        id: "agents", panel: "agents", icon: Bot, liveDot: agents.running > 0,
        detail: `${agents.running > 0 ? `${agents.running} · ` : ""}${agents.finished}/${agents.total}`,
        tip: translate("session.dock.agentsTip"), tone: agents.allDone ? "success" : undefined,
      });
    }
    const loop = store().loopSnapshot();
    if (loop.phase !== "off") {
      const text = loopChipText(loop, now());
      const label = translate(text.key, text.values as Record<string, string | number> | undefined);
      list.push({ id: "loop", panel: "loop", icon: Repeat, detail: label, tip: `${translate("loop.tip")} · ${label}`, tone: loop.phase === "paused" ? "warning" : undefined });
    }
    const totals = changeTotals(sessionChanges(store()));
    if (totals.additions > 0 || totals.deletions > 0) {
      const text = `+${totals.additions} -${totals.deletions}`;
      list.push({ id: "changes", panel: "changes", icon: FileDiff, detail: text, tip: `${translate("session.dock.changesTip")} · ${text}` });
    }
    return list;
  });

  // ---- one panel at a time ----
  const [open, setOpen] = createSignal<PanelId | null>(null);
  const [placement, setPlacement] = createSignal<"above" | "below">("above");
  let dock: HTMLDivElement | undefined;
  const toggle = (panel: PanelId, chip: HTMLElement) => {
    if (open() === panel) return setOpen(null);
    const rect = chip.getBoundingClientRect();
    setPlacement(rect.top < PANEL_GAP_ABOVE && window.innerHeight - rect.bottom > rect.top ? "below" : "above");
    setOpen(panel);
  };
  // A panel closes when its chip goes (the queue's when the queue empties).
  createEffect(() => {
    const panel = open();
    if (panel && !chips().some((chip) => chip.panel === panel)) setOpen(null);
  });
  createEffect(
    on(subagentPanelRequest, (request) => {
      if (request?.sessionId !== store().sessionId) return;
      setPlacement("above");
      setOpen("agents");
    }, { defer: true }),
  );
  onMount(() => {
    const onPointerDown = (event: PointerEvent) => {
      if (open() && dock && event.target instanceof Node && !dock.contains(event.target)) setOpen(null);
    };
    const onKeyDown = (event: KeyboardEvent) => event.key === "Escape" && open() && setOpen(null);
    // Focus moving into an embedded frame blurs the window without a pointer event here.
    const onBlur = () => queueMicrotask(() => document.activeElement?.tagName === "IFRAME" && setOpen(null));
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("blur", onBlur);
    onCleanup(() => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("blur", onBlur);
    });
  });

  // ---- fitting the row to its width ----
  const [compacted, setCompacted] = createSignal(0);
  let row: HTMLDivElement | undefined;
  let measure: HTMLDivElement | undefined;
  const fit = () => {
    if (!row || !measure) return;
    const available = props.width ?? row.parentElement?.clientWidth ?? row.clientWidth;
    const full = [...measure.querySelectorAll<HTMLElement>("[data-measure=full]")].map((el) => el.offsetWidth);
    const icon = [...measure.querySelectorAll<HTMLElement>("[data-measure=icon]")].map((el) => el.offsetWidth);
    const gap = parseFloat(getComputedStyle(row).columnGap) || 0;
    setCompacted(compactedChipCount(full, icon, gap, available));
  };
  onMount(() => {
    const observer = new ResizeObserver(() => fit());
    if (row?.parentElement) observer.observe(row.parentElement);
    if (measure) observer.observe(measure);
    onCleanup(() => observer.disconnect());
  });
  // Measured before the next paint, once for every change until then.
  const fitSoon = coalescedBeforePaint(fit);
  createEffect(on(chips, fitSoon));
  createEffect(on(() => props.width, fitSoon, { defer: true }));

  const toneClass = (chip: Chip) => (chip.tone === "success" ? "text-success" : chip.tone === "warning" ? "text-warning" : "text-muted");
  const chipFace = (chip: Chip, compact: boolean) => (
    <>
      <span class="relative inline-flex">
        <chip.icon size={13} />
        <Show when={compact && chip.liveDot}>
          <span class="absolute -right-0.5 -top-0.5 h-1.5 w-1.5 animate-pulse rounded-full bg-accent" />
        </Show>
      </span>
      <Show when={!compact}>
        <span class="whitespace-nowrap tabular-nums">{chip.detail}</span>
      </Show>
    </>
  );
  const chipBase = "inline-flex h-6 shrink-0 items-center gap-1 rounded-md px-1.5 text-xs";

  return (
    <div ref={dock} class="relative" data-testid="status-dock">
      <div ref={row} class="flex min-w-0 items-center gap-1.5 overflow-hidden" role="toolbar" aria-label={translate("session.dock.label")}>
        <For each={chips()}>
          {(chip, index) => (
            <button
              type="button"
              class={`${chipBase} hover:bg-panel-2 ${toneClass(chip)} ${open() === chip.panel && chip.panel ? "bg-panel-2" : ""}`}
              title={chip.tip}
              aria-label={chip.tip}
              aria-expanded={chip.panel ? open() === chip.panel : undefined}
              data-chip={chip.id}
              data-compact={index() < compacted() ? "" : undefined}
              onClick={(event) => chip.panel && toggle(chip.panel, event.currentTarget)}
            >
              {chipFace(chip, index() < compacted())}
            </button>
          )}
        </For>
      </div>
      {/* Every chip drawn in full and as an icon, out of sight, to measure the row. */}
      <div ref={measure} class="pointer-events-none invisible absolute left-0 top-0 flex gap-1.5" aria-hidden="true">
        <For each={chips()}>
          {(chip) => (
            <>
              <span class={chipBase} data-measure="full">{chipFace(chip, false)}</span>
              <span class={chipBase} data-measure="icon">{chipFace(chip, true)}</span>
            </>
          )}
        </For>
      </div>
      <Show when={open()}>
        {(panel) => (
          <div
            class={`absolute left-0 z-30 w-[min(360px,100%)] overflow-y-auto rounded-[var(--ma-radius,8px)] bg-elevated p-2 text-fg shadow-xl ring-1 ring-white/5 ${placement() === "above" ? "bottom-full mb-1.5" : "top-full mt-1.5"}`}
            style={{ "max-height": `${PANEL_MAX_HEIGHT}px` }}
            data-testid="dock-panel"
            data-panel={panel()}
            data-placement={placement()}
          >
            <Show when={panel() === "queue"}><QueuePanel store={store()} /></Show>
            <Show when={panel() === "todo"}><TodoPanel store={store()} /></Show>
            <Show when={panel() === "changes"}><ChangesPanel store={store()} /></Show>
            <Show when={panel() === "loop"}>
              <LoopPanel store={store()} text={(() => { const t = loopChipText(store().loopSnapshot(), now()); return translate(t.key, t.values as Record<string, string | number> | undefined); })()} />
            </Show>
            <Show when={panel() === "agents"}>
              <div class="flex flex-col gap-2" data-testid="agents-panel">
                <div class="px-1 text-xs font-medium">{translate("session.dock.agentsTitle")}</div>
                <For each={topLevelSubagents(store().subagentList())}>
                  {(subagent) => <SubagentCard subagentId={subagent.subagentId} store={store()} variant="panel" onOpenDetails={() => setOpen(null)} />}
                </For>
              </div>
            </Show>
          </div>
        )}
      </Show>
    </div>
  );
}
