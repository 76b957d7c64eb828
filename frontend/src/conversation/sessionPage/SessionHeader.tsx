// The session page's header: the title (double-click to rename), branching at an earlier user
// message, the verbosity toggle, the "more" menu (info, export, folder, hand-off, delete) and
// the favourite-apps button.
import { useNavigate } from "@solidjs/router";
import ChevronsDownUp from "lucide-solid/icons/chevrons-down-up";
import ChevronsUpDown from "lucide-solid/icons/chevrons-up-down";
import Ellipsis from "lucide-solid/icons/ellipsis";
import GitBranch from "lucide-solid/icons/git-branch";
import { createSignal, For, Show, type JSX } from "solid-js";
import { openUrlWithFallback } from "../../foundation/bridge/openUrl";
import { agentApi } from "../../foundation/engine";
import { currentLanguage, translate } from "../../foundation/i18n";
import { ConfirmDialog, Popover, showToast } from "../../foundation/ui";
import { favoritesButtonSeam, SeamView } from "../seams";
import type { SessionRuntimeStore } from "../session";
import { branchSession, deleteSession } from "../session/manager";
import {
  deleteSessionAndLeave, downloadText, exportSession, handoffSession, messageOf, openSessionFolder, type HeaderActionDeps,
} from "./headerActions";

const iconButton =
  "inline-flex h-8 w-8 items-center justify-center rounded-md text-muted hover:bg-panel-2 hover:text-fg disabled:cursor-not-allowed disabled:opacity-40";
const menuRow = "flex w-full items-center rounded-md px-2.5 py-1.5 text-left text-xs hover:bg-panel-2 disabled:opacity-50";

function headerDeps(navigate: (path: string) => void): HeaderActionDeps {
  return {
    exportHtml: (id) => agentApi.exportHtml!(id),
    download: (text, name) => downloadText(text, name),
    openFolder: (path) => openUrlWithFallback(path, { kind: "path" }),
    handoff: (id) => agentApi.handoff!(id),
    deleteSession: (id) => deleteSession(id),
    navigate,
    toast: (text, level) => showToast(text, level),
  };
}

function TitleField(props: { store: SessionRuntimeStore }): JSX.Element {
  const [editing, setEditing] = createSignal(false);
  let saving = false;
  const save = async (value: string) => {
    if (saving) return;
    setEditing(false);
    const title = value.trim();
    if (!title || title === props.store.title()) return;
    saving = true;
    try {
      await agentApi.patchSession!(props.store.sessionId, { title });
      await props.store.refreshSession();
    } catch (error) {
      showToast(messageOf(error), "error");
    } finally {
      saving = false;
    }
  };
  return (
    <Show
      when={editing()}
      fallback={
        <h1
          class="flex min-w-0 cursor-text items-center gap-2 truncate text-sm font-medium"
          title={translate("session.renameTip")}
          data-testid="session-title"
          onDblClick={() => setEditing(true)}
        >
          <span class="truncate">{props.store.title() || translate("session.untitled")}</span>
          <Show when={props.store.titleGenerating()}>
            <span class="inline-flex items-center gap-1 text-xs text-muted">
              <span class="h-3 w-3 animate-spin rounded-full border-2 border-muted/40 border-t-accent" aria-hidden="true" />
              {translate("session.loadingShort")}
            </span>
          </Show>
        </h1>
      }
    >
      <input
        ref={(input) => queueMicrotask(() => (input.focus(), input.select()))}
        class="h-7 w-[320px] rounded-md bg-panel-2 px-2 text-sm outline-none ring-1 ring-accent/60"
        value={props.store.title()}
        data-testid="session-title-input"
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.isComposing) void save(event.currentTarget.value);
          else if (event.key === "Escape") {
            event.preventDefault();
            setEditing(false);
          }
        }}
        onBlur={(event) => editing() && void save(event.currentTarget.value)}
      />
    </Show>
  );
}

function BranchButton(props: { store: SessionRuntimeStore }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [loading, setLoading] = createSignal(false);
  const [points, setPoints] = createSignal<{ id: string; preview: string }[]>([]);
  const [branching, setBranching] = createSignal(false);
  const load = async () => {
    setLoading(true);
    setPoints([]);
    try {
      const answer = (await agentApi.listBranchMessages!(props.store.sessionId)) as { messages?: unknown };
      const list = Array.isArray(answer?.messages) ? answer.messages : [];
      setPoints(list.filter((m): m is { id: string; preview: string } => typeof m?.id === "string").map((m) => ({ id: m.id, preview: String(m.preview ?? "") })));
    } catch (error) {
      showToast(messageOf(error), "error");
    } finally {
      setLoading(false);
    }
  };
  const choose = async (id: string, close: () => void) => {
    if (props.store.busy() || branching()) return;
    setBranching(true);
    const done = await branchSession(props.store, id).finally(() => setBranching(false));
    if (done) close();
  };
  return (
    <Popover
      open={open()}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) void load();
      }}
      panelClass="w-[300px] right-0 left-auto!"
      trigger={(_, toggle) => (
        <button
          type="button"
          class={iconButton}
          disabled={props.store.busy()}
          title={translate(props.store.busy() ? "session.branchBusyTip" : "session.branchTip")}
          aria-label={translate("session.branchTip")}
          data-testid="session-branch"
          onClick={toggle}
        >
          <GitBranch size={15} />
        </button>
      )}
    >
      {(close) => (
        <div class="flex max-h-[320px] flex-col gap-1 overflow-y-auto p-1 text-xs">
          <div class="px-2 py-1 font-medium text-muted">{translate("session.branchListTitle")}</div>
          <Show when={!loading()} fallback={<div class="px-2 py-2 text-muted">{translate("session.branchListLoading")}</div>}>
            <Show when={points().length > 0} fallback={<div class="px-2 py-2 text-muted">{translate("session.branchListEmpty")}</div>}>
              <For each={points()}>
                {(point) => (
                  <button type="button" class={menuRow} disabled={branching() || props.store.busy()} onClick={() => void choose(point.id, close)}>
                    <span class="truncate">{point.preview || point.id}</span>
                  </button>
                )}
              </For>
            </Show>
          </Show>
        </div>
      )}
    </Popover>
  );
}

function formatCreated(value: unknown): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "—";
  return new Date(value).toLocaleString(currentLanguage() === "en" ? "en-US" : "zh-CN");
}

function MoreMenu(props: { store: SessionRuntimeStore; deps: HeaderActionDeps }): JSX.Element {
  const [open, setOpen] = createSignal(false);
  const [running, setRunning] = createSignal<"export" | "handoff" | null>(null);
  const [confirmDelete, setConfirmDelete] = createSignal(false);
  const meta = () => props.store.meta() ?? {};
  const workspace = () => (typeof meta().workspace === "string" && meta().workspace ? (meta().workspace as string) : null);
  const run = async (kind: "export" | "handoff", action: () => Promise<boolean>) => {
    if (running()) return;
    setRunning(kind);
    const done = await action().finally(() => setRunning(null));
    if (done) setOpen(false);
  };
  const infoRow = (label: string, value: string) => (
    <div class="flex gap-2 px-2.5 py-0.5">
      <span class="shrink-0 text-muted">{label}</span>
      <span class="min-w-0 truncate" title={value}>{value}</span>
    </div>
  );
  return (
    <>
      <Popover
        open={open()}
        onOpenChange={setOpen}
        panelClass="w-[260px] right-0 left-auto!"
        trigger={(_, toggle) => (
          <button type="button" class={iconButton} title={translate("session.moreTip")} aria-label={translate("session.moreTip")} data-testid="session-more" onClick={toggle}>
            <Ellipsis size={15} />
          </button>
        )}
      >
        {(close) => (
          <div class="flex flex-col gap-0.5 p-1 text-xs" role="menu" data-testid="session-more-menu">
            <div class="px-2.5 py-1 font-medium">{translate("session.info.title")}</div>
            {infoRow(translate("session.info.workspace"), workspace() ?? "—")}
            {infoRow(translate("session.info.created"), formatCreated(meta().createdAt))}
            {infoRow(translate("session.info.messages"), typeof meta().messageCount === "number" ? String(meta().messageCount) : "—")}
            <div class="my-1 h-px bg-panel-2" />
            <button type="button" role="menuitem" class={menuRow} disabled={running() !== null}
              onClick={() => void run("export", () => exportSession(props.deps, props.store.sessionId, props.store.title()))}>
              {translate(running() === "export" ? "session.exporting" : "session.exportHtml")}
            </button>
            <button type="button" role="menuitem" class={menuRow}
              onClick={() => {
                close();
                void openSessionFolder(props.deps, workspace());
              }}>
              {translate("session.openDir")}
            </button>
            <button type="button" role="menuitem" class={menuRow} disabled={running() !== null}
              onClick={() => void run("handoff", () => handoffSession(props.deps, props.store.sessionId, props.store.busy()))}>
              {translate(running() === "handoff" ? "session.handingOff" : "session.handoff")}
            </button>
            <button type="button" role="menuitem" class={`${menuRow} text-danger`}
              onClick={() => {
                close();
                setConfirmDelete(true);
              }}>
              {translate("nav.deleteSession")}
            </button>
          </div>
        )}
      </Popover>
      <Show when={confirmDelete()}>
        <ConfirmDialog
          title={translate("nav.deleteSession")}
          message={translate("session.deleteConfirm")}
          confirmLabel={translate("common.confirm")}
          onConfirm={() => void deleteSessionAndLeave(props.deps, props.store.sessionId)}
          onClose={() => setConfirmDelete(false)}
        />
      </Show>
    </>
  );
}

export function SessionHeader(props: { store: SessionRuntimeStore; deps?: HeaderActionDeps }): JSX.Element {
  const navigate = useNavigate();
  const deps = props.deps ?? headerDeps((path) => navigate(path));
  const expanded = () => props.store.verbosity() === "expanded";
  return (
    <header class="flex h-12 shrink-0 items-center gap-1 border-b border-panel-2 px-4" data-testid="session-header">
      <div class="min-w-0 flex-1">
        <TitleField store={props.store} />
      </div>
      <BranchButton store={props.store} />
      <button
        type="button"
        class={iconButton}
        title={translate(expanded() ? "session.verbosityCollapsedTip" : "session.verbosityExpandedTip")}
        aria-pressed={expanded()}
        data-testid="session-verbosity"
        onClick={() => props.store.setVerbosity(expanded() ? "collapsed" : "expanded")}
      >
        {expanded() ? <ChevronsDownUp size={15} /> : <ChevronsUpDown size={15} />}
      </button>
      <MoreMenu store={props.store} deps={deps} />
      <SeamView seam={favoritesButtonSeam} props={{}} />
    </header>
  );
}
