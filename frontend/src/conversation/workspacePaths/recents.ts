// The recent-workspace list when a workspace becomes current.
import { workspacePathKey } from "./pathKey";

export const RECENT_WORKSPACE_LIMIT = 8;

/** Per-workspace flags kept beside the list; `removed` hides a workspace from it. */
export interface WorkspaceMetaEntry {
  removed?: boolean;
  [flag: string]: unknown;
}

export type WorkspaceMeta = Record<string, WorkspaceMetaEntry>;

export interface RecentWorkspaces {
  recents: readonly string[];
  meta: WorkspaceMeta;
}

export interface PromotedWorkspaces {
  current: string;
  recents: string[];
  meta: WorkspaceMeta;
}

/**
 * Puts `current` at the front of the recents (dropping its other spellings and the oldest beyond
 * eight) and makes it visible again when it had been removed. The given state is never changed.
 */
export function promoteRecentWorkspace(state: RecentWorkspaces, current: string, platform?: string): PromotedWorkspaces {
  const key = workspacePathKey(current, platform);
  const others = state.recents.filter((path) => workspacePathKey(path, platform) !== key);
  const recents = [current, ...others].slice(0, RECENT_WORKSPACE_LIMIT);

  let meta = state.meta;
  for (const [path, entry] of Object.entries(state.meta)) {
    if (workspacePathKey(path, platform) !== key || entry?.removed !== true) continue;
    if (meta === state.meta) meta = { ...state.meta };
    const { removed: _removed, ...rest } = entry;
    if (Object.keys(rest).length === 0) delete meta[path];
    else meta[path] = rest;
  }
  return { current, recents, meta };
}
