// The workspace state the sessions list groups by: the current folder, the recent folders and
// per-folder metadata. A metadata patch shows at once and is taken back when the engine refuses it.
import { createSignal } from "solid-js";
import { promoteRecentWorkspace } from "../../conversation/workspacePaths/recents";
import { workspacePathKey } from "../../conversation/workspacePaths/pathKey";
import type { WorkspacePermissionNotice } from "../../conversation/seams/workspaceSeams";
import type { WorkspaceMetaFlags, WorkspaceState } from "./groups";

export const WORKSPACE_CHANGED_QUIET_MS = 1000;

export interface WorkspaceApi {
  getWorkspace(): Promise<unknown>;
  setWorkspace(path: string): Promise<unknown>;
  deleteWorkspaceRecent(path: string): Promise<unknown>;
  patchWorkspaceMeta(path: string, patch: Record<string, unknown>): Promise<unknown>;
  probeWorkspaceAccess(path: string): Promise<unknown>;
  setCurrentWorkspace(path: string | null): void;
}

const EMPTY: WorkspaceState = { current: "", recents: [], meta: {} };

function decodeState(answer: unknown): WorkspaceState {
  const a = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const meta: Record<string, WorkspaceMetaFlags> = {};
  if (a.meta && typeof a.meta === "object") {
    for (const [path, flags] of Object.entries(a.meta as Record<string, unknown>)) {
      if (flags && typeof flags === "object") meta[path] = flags as WorkspaceMetaFlags;
    }
  }
  return {
    current: typeof a.current === "string" ? a.current : "",
    recents: Array.isArray(a.recents) ? a.recents.filter((p): p is string => typeof p === "string") : [],
    meta,
  };
}

/** `meta[path]` overlaid by `patch`, whose null values delete keys; an emptied entry goes. */
export function applyMetaPatch(
  meta: Readonly<Record<string, WorkspaceMetaFlags>>,
  path: string,
  patch: Record<string, unknown>,
): Record<string, WorkspaceMetaFlags> {
  const key = workspacePathKey(path);
  const next: Record<string, WorkspaceMetaFlags> = {};
  let entry: Record<string, unknown> = {};
  for (const [p, flags] of Object.entries(meta)) {
    if (workspacePathKey(p) === key) entry = { ...entry, ...flags };
    else next[p] = flags;
  }
  for (const [flag, value] of Object.entries(patch)) {
    if (value === null) delete entry[flag];
    else entry[flag] = value;
  }
  if (Object.keys(entry).length > 0) next[key] = entry as WorkspaceMetaFlags;
  return next;
}

export function createWorkspaceStore(api: WorkspaceApi) {
  const [state, setState] = createSignal<WorkspaceState>(EMPTY);
  const [unavailable, setUnavailable] = createSignal(false);
  const [notice, setNotice] = createSignal<WorkspacePermissionNotice | null>(null);
  const listeners = new Set<(path: string) => void>();

  async function probe(path: string): Promise<void> {
    if (!path) return;
    try {
      const answer = (await api.probeWorkspaceAccess(path)) as Record<string, unknown> | null;
      if (answer && answer.ok === false) {
        setNotice({
          message: typeof answer.message === "string" ? answer.message : "",
          relocatePath: typeof answer.relocatePath === "string" ? answer.relocatePath : null,
          source: "probe",
        });
      }
    } catch {
      // The probe only warns; a failed one says nothing about the folder.
    }
  }

  async function load(): Promise<void> {
    try {
      const next = decodeState(await api.getWorkspace());
      setState(next);
      setUnavailable(false);
      api.setCurrentWorkspace(next.current || null);
    } catch {
      setUnavailable(true);
      return;
    }
    void probe(state().current);
  }

  async function switchWorkspace(path: string): Promise<void> {
    await api.setWorkspace(path);
    const promoted = promoteRecentWorkspace(state(), path);
    setState({ current: promoted.current, recents: promoted.recents, meta: promoted.meta as WorkspaceState["meta"] });
    api.setCurrentWorkspace(path);
    await load();
    for (const listener of [...listeners]) listener(state().current);
  }

  async function forgetRecent(path: string): Promise<void> {
    await api.deleteWorkspaceRecent(path);
    const key = workspacePathKey(path);
    setState((s) => ({ ...s, recents: s.recents.filter((p) => workspacePathKey(p) !== key) }));
  }

  async function patchMeta(path: string, patch: Record<string, unknown>): Promise<void> {
    const before = state().meta;
    setState((s) => ({ ...s, meta: applyMetaPatch(s.meta, path, patch) }));
    try {
      await api.patchWorkspaceMeta(workspacePathKey(path), patch);
    } catch (error) {
      setState((s) => ({ ...s, meta: before }));
      throw error;
    }
  }

  /** Reloads after "workspace.changed" events have been quiet for a second. */
  function onWorkspaceChanged(): void {
    if (changeTimer !== undefined) clearTimeout(changeTimer);
    changeTimer = setTimeout(() => {
      changeTimer = undefined;
      void load();
    }, WORKSPACE_CHANGED_QUIET_MS);
  }
  let changeTimer: ReturnType<typeof setTimeout> | undefined;

  return {
    state,
    unavailable,
    notice,
    raiseNotice: (next: WorkspacePermissionNotice) => void setNotice(next),
    clearNotice: () => void setNotice(null),
    load,
    switchWorkspace,
    forgetRecent,
    patchMeta,
    onWorkspaceChanged,
    stopWorkspaceChanged: () => {
      if (changeTimer !== undefined) clearTimeout(changeTimer);
      changeTimer = undefined;
    },
    onCurrentChange(listener: (path: string) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export type WorkspaceStore = ReturnType<typeof createWorkspaceStore>;
