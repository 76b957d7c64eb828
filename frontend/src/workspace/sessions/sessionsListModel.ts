// The sessions list of the page: one store, one reload coordinator and one workspace store, wired
// to the engine client, its event stream and the window. Started once by the frame; the rows are
// derived from these signals.
import { createMemo, createRoot, createSignal } from "solid-js";
import {
  agentApi, decodeSessionList, onAgentEventGap, onAgentEventHubState, onOwnerChange, registerAgentEventRecovery,
  setCurrentWorkspace, subscribeAgentEvents, type SessionListItem,
} from "../../foundation/engine";
import {
  buildWorkspaceGroups, recentRows, reorderSnapshot, searchRows, takeGroupSnapshot, workspaceRows, type GroupSnapshot, type SessionRow,
} from "./groups";
import { deleteSession as deleteSessionEverywhere } from "../../conversation/session/manager";
import { forgetSession as forgetPinAndReadMark, isPinned } from "./pinsAndReads";
import { pendingRequestCounter } from "./pendingRequests";
import { createReloadCoordinator } from "./reloadCoordinator";
import { SessionListStore, type SessionEvent, type SessionListState, type SessionSummary } from "./sessionListStore";
import { createWorkspaceStore } from "./workspaceState";
import { takeSessionListPrefetch } from "../frame/sessionListPrefetch";

export const SEARCH_DEBOUNCE_MS = 300;
export const EVENT_RELOAD_DELAY_MS = 100;
export const RECOVERY_RELOAD_DELAY_MS = 50;

/** A list item in the engine's shape, as this list reads it. */
export function toSummary(item: SessionListItem): SessionSummary {
  const time = item.time;
  return {
    ...item,
    workspace: typeof item.workspace === "string" ? item.workspace : item.directory,
    createdAt: typeof item.createdAt === "number" ? item.createdAt : time?.created,
    updatedAt: typeof item.updatedAt === "number" ? item.updatedAt : (time?.updated ?? (item.createdAt as number | undefined)),
    status: item.status === "busy" ? "busy" : "idle",
  };
}

export type ListView = "workspaces" | "recent";

function createModel() {
  const [store, setStore] = createSignal<SessionListState>(SessionListStore.create([]));
  const [searchText, setSearchText] = createSignal("");
  const [appliedQuery, setAppliedQuery] = createSignal("");
  const [loaded, setLoaded] = createSignal(false);
  const [view, setView] = createSignal<ListView>("workspaces");
  const [snapshot, setSnapshot] = createSignal<GroupSnapshot>(takeGroupSnapshot([], Date.now()));
  const [expandedGroups, setExpandedGroups] = createSignal<ReadonlySet<string>>(new Set());
  const [showHidden, setShowHidden] = createSignal(false);
  const workspace = createWorkspaceStore({
    getWorkspace: () => agentApi.getWorkspace!(),
    setWorkspace: (path) => agentApi.setWorkspace!(path),
    deleteWorkspaceRecent: (path) => agentApi.deleteWorkspaceRecent!({ path }),
    patchWorkspaceMeta: (path, patch) => agentApi.patchWorkspaceMeta!(path, patch),
    probeWorkspaceAccess: (path) => agentApi.probeWorkspaceAccess!({ path }),
    setCurrentWorkspace,
  });

  const sessions = createMemo(() => SessionListStore.list(store()));
  const groups = createMemo(() => buildWorkspaceGroups(sessions(), workspace.state()));

  const coordinator = createReloadCoordinator({
    store,
    setStore,
    query: () => appliedQuery(),
    listSessions: (params, signal) => agentApi.listSessions!(params, { signal }),
    takePrefetch: () => takeSessionListPrefetch(),
    decode: (answer) => decodeSessionList(answer).sessions.map(toSummary),
    afterFullMerge: () => {
      const next = groups();
      setSnapshot(takeGroupSnapshot(next, Date.now()));
      return next.map((group) => group.path);
    },
    listPendingRequests: (folder, signal) => [
      agentApi.listPendingPermissions!({ workspace: folder, signal }),
      agentApi.listPendingQuestions!({ workspace: folder, signal }),
    ],
    pendingRequests: { addPendingRequest: (sessionId, requestId) => pendingRequestCounter().addPendingRequest(sessionId, requestId) },
    setLoaded: () => setLoaded(true),
  });

  let reloadTimer: ReturnType<typeof setTimeout> | undefined;
  /** A reload after `delay`; an earlier pending one is replaced. */
  function scheduleReload(delay: number, skipWhileRunning = false): void {
    if (reloadTimer !== undefined) clearTimeout(reloadTimer);
    reloadTimer = setTimeout(() => {
      reloadTimer = undefined;
      if (skipWhileRunning && coordinator.isRunning()) return;
      void coordinator.reload();
    }, delay);
  }

  let searchTimer: ReturnType<typeof setTimeout> | undefined;
  function setSearch(text: string): void {
    setSearchText(text);
    if (searchTimer !== undefined) clearTimeout(searchTimer);
    searchTimer = setTimeout(() => {
      searchTimer = undefined;
      const query = text.trim();
      if (query === appliedQuery()) return;
      setAppliedQuery(query);
      void coordinator.reload();
    }, SEARCH_DEBOUNCE_MS);
  }

  function onEvent(event: SessionEvent): void {
    if (event.type === "workspace.changed") {
      workspace.onWorkspaceChanged();
      return;
    }
    const query = appliedQuery();
    const relevance = SessionListStore.eventRelevance(event, query);
    if (relevance === "reload") scheduleReload(EVENT_RELOAD_DELAY_MS);
    if (relevance !== "apply") return;
    const current = store();
    if (query && event.type === "session.status" && !current.entries.has(String(event.sessionId))) return;
    const next = SessionListStore.applyEvent(current, event);
    if (next !== current) setStore(next);
  }

  /** Deletes on the engine, then forgets the session as the session manager does (its store, draft,
   * held queue, view memory and retry book) and drops its row, pin and read mark here. */
  async function deleteSession(id: string): Promise<void> {
    await deleteSessionEverywhere(id);
    setStore(SessionListStore.localDelete(store(), id));
    forgetPinAndReadMark(id);
  }

  async function renameSession(id: string, title: string): Promise<void> {
    const answer = (await agentApi.patchSession!(id, { title })) as Record<string, unknown> | null;
    const current = store();
    const entry = current.entries.get(id);
    if (!entry) return;
    const summary = answer && typeof answer === "object" && answer.id === id ? toSummary(answer as SessionListItem) : { ...entry.summary, title };
    const at = Math.max(entry.summaryAt + 1, typeof summary.updatedAt === "number" ? summary.updatedAt : 0);
    setStore(SessionListStore.applyEvent(current, { type: "session.updated", ts: at, data: { ...summary, status: entry.summary.status } }));
  }

  async function patchWorkspaceMeta(path: string, patch: Record<string, unknown>): Promise<void> {
    await workspace.patchMeta(path, patch);
    setSnapshot((s) => reorderSnapshot(s, groups()));
  }

  const rows = createMemo<SessionRow[]>(() => {
    const pinned = (id: string) => isPinned(id);
    if (appliedQuery()) return searchRows(sessions(), pinned, loaded());
    if (view() === "recent") return recentRows(sessions(), snapshot(), loaded());
    return workspaceRows(groups(), snapshot(), { pinned, expandedGroups: expandedGroups(), showHiddenWorkspaces: showHidden(), loaded: loaded() });
  });

  let started = 0;
  let stops: (() => void)[] = [];
  /** Starts the list's listeners once per page; the returned stop undoes the last start's. */
  function start(): () => void {
    started += 1;
    if (started === 1) {
      void workspace.load();
      let lastState = "";
      stops = [
        subscribeAgentEvents((event) => onEvent(event as unknown as SessionEvent)),
        onAgentEventGap(() => scheduleReload(RECOVERY_RELOAD_DELAY_MS, true)),
        onAgentEventHubState((state) => {
          if (state === "open" && lastState === "reconnecting") scheduleReload(RECOVERY_RELOAD_DELAY_MS, true);
          lastState = state;
        }),
        registerAgentEventRecovery(async () => {
          const query = appliedQuery();
          const ok = await coordinator.reload();
          return ok && query === appliedQuery();
        }),
        onOwnerChange(() => {
          coordinator.cancel();
          const current = store();
          const kept = SessionListStore.list(current).filter((s) => !s.friend && !s.reception).map((s) => s.id);
          if (kept.length !== current.order.length) {
            const entries = new Map([...current.entries].filter(([id]) => kept.includes(id)));
            setStore({ ...current, entries, order: kept });
          }
          void coordinator.reload();
        }),
        workspace.onCurrentChange(() => void coordinator.reload()),
        listenWindow(),
      ];
      void coordinator.reload();
    }
    return () => {
      started -= 1;
      if (started > 0) return;
      for (const stop of stops.splice(0)) stop();
      workspace.stopWorkspaceChanged();
      coordinator.cancel();
    };
  }

  function listenWindow(): () => void {
    const onFocus = () => scheduleReload(RECOVERY_RELOAD_DELAY_MS, true);
    const onVisible = () => {
      if (document.visibilityState === "visible") onFocus();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }

  return {
    store, sessions, groups, rows, loaded, view, setView, searchText, setSearch, appliedQuery, snapshot,
    workspace, reload: () => coordinator.reload(), deleteSession, renameSession, patchWorkspaceMeta,
    expandedGroups, toggleExpanded: (key: string) =>
      setExpandedGroups((set) => {
        const next = new Set(set);
        if (!next.delete(key)) next.add(key);
        return next;
      }),
    showHidden, toggleShowHidden: () => setShowHidden((v) => !v),
    start,
  };
}

let model: ReturnType<typeof createModel> | null = null;

/** The page's one sessions list. */
export function sessionsList(): ReturnType<typeof createModel> {
  model ??= createRoot(() => createModel());
  return model;
}
