// Workspace groups and the rows of the three list views (workspaces, recent, search). The group
// order is frozen in a snapshot taken at reloads, so rows do not jump while the user works in the
// list; sessions that arrive later are shown on top of their group until the next snapshot.
import { workspacePathKey } from "../../conversation/workspacePaths/pathKey";
import type { SessionSummary } from "./sessionListStore";

export const RECENT_LIMIT = 20;
export const GROUP_SESSIONS = 5;
export const IDLE_GROUP_SESSIONS = 3;
const HOUR = 3_600_000;
export const FOLD_AFTER_MS = 48 * HOUR;
export const HIDE_AFTER_MS = 360 * HOUR;

export interface WorkspaceMetaFlags {
  pinned?: number;
  removed?: boolean;
  folded?: boolean;
  [flag: string]: unknown;
}

export interface WorkspaceState {
  current: string;
  recents: readonly string[];
  meta: Readonly<Record<string, WorkspaceMetaFlags>>;
}

export interface WorkspaceGroup {
  key: string;
  path: string;
  name: string;
  sessions: SessionSummary[];
  lastActivity: number;
  isCurrent: boolean;
  pinned: number;
  removed: boolean;
  folded?: boolean;
}

export interface GroupSnapshot {
  at: number;
  groupOrder: readonly string[];
  sessionsByGroup: ReadonlyMap<string, readonly string[]>;
  allSessions: readonly string[];
}

export type SessionRow =
  | { kind: "workspace"; key: string; path: string; name: string; count: number; isCurrent: boolean; pinned: boolean; folded: boolean }
  | { kind: "session"; key: string; session: SessionSummary; workspace: string; tag?: string }
  | { kind: "more"; key: string; workspace: string; hidden: number; expanded: boolean }
  | { kind: "hidden-workspaces"; key: string; groups: number; sessions: number; expanded: boolean }
  | { kind: "empty"; key: string };

const updated = (s: SessionSummary) => (typeof s.updatedAt === "number" && Number.isFinite(s.updatedAt) ? s.updatedAt : 0);
const created = (s: SessionSummary) => (typeof s.createdAt === "number" && Number.isFinite(s.createdAt) ? s.createdAt : 0);
const byUpdatedDesc = (a: SessionSummary, b: SessionSummary) => updated(b) - updated(a) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
const byCreatedDesc = (a: SessionSummary, b: SessionSummary) => created(b) - created(a) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** The last path segment, the name a group is shown under. */
export function folderName(path: string): string {
  const parts = path.replace(/\\/g, "/").split("/").filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

/** Groups by folder key: the current folder and every recent one appear even without sessions. */
export function buildWorkspaceGroups(
  sessions: readonly SessionSummary[],
  state: WorkspaceState,
  keyOf: (path: string) => string = (path) => workspacePathKey(path),
): WorkspaceGroup[] {
  const groups = new Map<string, WorkspaceGroup>();
  const metaByKey = new Map<string, WorkspaceMetaFlags>();
  for (const [path, flags] of Object.entries(state.meta)) metaByKey.set(keyOf(path), { ...metaByKey.get(keyOf(path)), ...flags });
  const currentKey = state.current ? keyOf(state.current) : null;
  const groupOf = (path: string): WorkspaceGroup => {
    const key = keyOf(path);
    let group = groups.get(key);
    if (!group) {
      const display = key === currentKey ? state.current : path;
      const meta = metaByKey.get(key) ?? {};
      group = {
        key, path: display, name: folderName(display), sessions: [], lastActivity: 0, isCurrent: key === currentKey,
        pinned: typeof meta.pinned === "number" ? meta.pinned : 0, removed: meta.removed === true,
        ...(typeof meta.folded === "boolean" ? { folded: meta.folded } : {}),
      };
      groups.set(key, group);
    }
    return group;
  };
  if (state.current) groupOf(state.current);
  for (const path of state.recents) groupOf(path);
  for (const session of sessions) {
    if (typeof session.workspace !== "string" || session.workspace === "") continue;
    const group = groupOf(session.workspace);
    group.sessions.push(session);
    group.lastActivity = Math.max(group.lastActivity, updated(session));
  }
  return [...groups.values()];
}

function compareGroups(a: WorkspaceGroup, b: WorkspaceGroup): number {
  if ((a.pinned > 0) !== (b.pinned > 0)) return a.pinned > 0 ? -1 : 1;
  if (a.pinned !== b.pinned) return b.pinned - a.pinned;
  if (a.lastActivity !== b.lastActivity) return b.lastActivity - a.lastActivity;
  return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
}

export function takeGroupSnapshot(groups: readonly WorkspaceGroup[], at: number): GroupSnapshot {
  const ordered = [...groups].sort(compareGroups);
  const sessionsByGroup = new Map<string, string[]>();
  for (const group of ordered) sessionsByGroup.set(group.key, [...group.sessions].sort(byUpdatedDesc).map((s) => s.id));
  const all = new Map<string, SessionSummary>();
  for (const group of groups) for (const s of group.sessions) all.set(s.id, s);
  return {
    at,
    groupOrder: ordered.map((g) => g.key),
    sessionsByGroup,
    allSessions: [...all.values()].sort(byUpdatedDesc).map((s) => s.id),
  };
}

/** The same snapshot with the group order recomputed (after a pin or fold change). */
export function reorderSnapshot(snapshot: GroupSnapshot, groups: readonly WorkspaceGroup[]): GroupSnapshot {
  const frozen = new Map(groups.map((g) => [g.key, { ...g, lastActivity: snapshotActivity(snapshot, g) }]));
  return { ...snapshot, groupOrder: [...frozen.values()].sort(compareGroups).map((g) => g.key) };
}

function snapshotActivity(snapshot: GroupSnapshot, group: WorkspaceGroup): number {
  const ids = new Set(snapshot.sessionsByGroup.get(group.key) ?? []);
  return group.sessions.reduce((max, s) => (ids.has(s.id) ? Math.max(max, updated(s)) : max), 0);
}

export interface RowOptions {
  pinned: (id: string) => boolean;
  expandedGroups: ReadonlySet<string>;
  showHiddenWorkspaces: boolean;
  loaded: boolean;
}

const idleSince = (group: WorkspaceGroup, at: number, span: number) => group.lastActivity !== 0 && group.lastActivity < at - span;

export function isGroupFolded(group: WorkspaceGroup, at: number): boolean {
  return group.folded ?? idleSince(group, at, FOLD_AFTER_MS);
}

function orderInGroup(group: WorkspaceGroup, snapshot: GroupSnapshot, pinned: (id: string) => boolean): SessionSummary[] {
  const frozen = snapshot.sessionsByGroup.get(group.key) ?? [];
  const frozenSet = new Set(frozen);
  const byId = new Map(group.sessions.map((s) => [s.id, s]));
  const pins = group.sessions.filter((s) => pinned(s.id)).sort(byUpdatedDesc);
  const fresh = group.sessions.filter((s) => !pinned(s.id) && !frozenSet.has(s.id)).sort(byCreatedDesc);
  const rest = frozen.filter((id) => byId.has(id) && !pinned(id)).map((id) => byId.get(id)!);
  return [...pins, ...fresh, ...rest];
}

function sortBySnapshot(groups: readonly WorkspaceGroup[], snapshot: GroupSnapshot): WorkspaceGroup[] {
  const place = new Map(snapshot.groupOrder.map((key, index) => [key, index]));
  const known = groups.filter((g) => place.has(g.key)).sort((a, b) => place.get(a.key)! - place.get(b.key)!);
  const added = groups.filter((g) => !place.has(g.key)).sort(compareGroups);
  return [...known, ...added];
}

export function workspaceRows(groups: readonly WorkspaceGroup[], snapshot: GroupSnapshot, options: RowOptions): SessionRow[] {
  const at = snapshot.at;
  const rows: SessionRow[] = [];
  let hiddenGroups = 0;
  let hiddenSessions = 0;
  let currentRow = -1;
  let anySession = false;
  for (const group of sortBySnapshot(groups, snapshot)) {
    if (group.sessions.length > 0) anySession = true;
    if (group.removed) continue;
    const active = group.lastActivity !== 0 && group.lastActivity >= at - HIDE_AFTER_MS;
    if (!(group.isCurrent || group.pinned > 0 || active)) {
      if (group.sessions.length === 0) continue;
      hiddenGroups += 1;
      hiddenSessions += group.sessions.length;
      if (!options.showHiddenWorkspaces) continue;
    }
    const folded = isGroupFolded(group, at);
    rows.push({
      kind: "workspace", key: `workspace|${group.path}`, path: group.path, name: group.name,
      count: group.sessions.length, isCurrent: group.isCurrent, pinned: group.pinned > 0, folded,
    });
    if (group.isCurrent) currentRow = rows.length;
    if (folded) continue;
    const ordered = orderInGroup(group, snapshot, options.pinned);
    const expanded = options.expandedGroups.has(group.key);
    const limit = idleSince(group, at, FOLD_AFTER_MS) ? IDLE_GROUP_SESSIONS : GROUP_SESSIONS;
    const shown = expanded ? ordered : ordered.slice(0, limit);
    for (const session of shown) {
      rows.push({ kind: "session", key: `session|${group.path}|${session.id}`, session, workspace: group.path });
    }
    if (expanded || shown.length < ordered.length) {
      rows.push({ kind: "more", key: `more|${group.path}`, workspace: group.key, hidden: ordered.length - shown.length, expanded });
    }
    if (group.isCurrent) currentRow = rows.length;
  }
  if (hiddenGroups > 0) {
    rows.push({ kind: "hidden-workspaces", key: "hidden-workspaces", groups: hiddenGroups, sessions: hiddenSessions, expanded: options.showHiddenWorkspaces });
  }
  if (options.loaded && !anySession) {
    rows.splice(currentRow >= 0 ? currentRow : rows.length, 0, { kind: "empty", key: "empty" });
  }
  return uniqueKeys(rows);
}

export function recentRows(sessions: readonly SessionSummary[], snapshot: GroupSnapshot, loaded: boolean): SessionRow[] {
  const frozen = new Set(snapshot.allSessions);
  const byId = new Map(sessions.map((s) => [s.id, s]));
  const fresh = sessions.filter((s) => !frozen.has(s.id)).sort(byCreatedDesc);
  const rest = snapshot.allSessions.filter((id) => byId.has(id)).map((id) => byId.get(id)!);
  const rows: SessionRow[] = [...fresh, ...rest].slice(0, RECENT_LIMIT).map((session) => recentRow(session));
  if (loaded && sessions.length === 0) rows.push({ kind: "empty", key: "empty" });
  return uniqueKeys(rows);
}

export function searchRows(sessions: readonly SessionSummary[], pinned: (id: string) => boolean, loaded: boolean): SessionRow[] {
  const pins = sessions.filter((s) => pinned(s.id)).sort(byUpdatedDesc);
  const rows: SessionRow[] = [...pins, ...sessions.filter((s) => !pinned(s.id))].map((session) => recentRow(session));
  if (loaded && sessions.length === 0) rows.push({ kind: "empty", key: "empty" });
  return uniqueKeys(rows);
}

function recentRow(session: SessionSummary): SessionRow {
  const workspace = typeof session.workspace === "string" ? session.workspace : "";
  return { kind: "session", key: `recent-session|${session.id}`, session, workspace, tag: workspace ? folderName(workspace) : undefined };
}

/** A key that occurs again gets "#1", "#2" … so the virtual list can tell the rows apart. */
export function uniqueKeys(rows: SessionRow[]): SessionRow[] {
  const seen = new Map<string, number>();
  return rows.map((row) => {
    const count = seen.get(row.key) ?? 0;
    seen.set(row.key, count + 1);
    return count === 0 ? row : { ...row, key: `${row.key}#${count}` };
  });
}

export type StatusDot = "ask" | "error" | "busy" | "unread" | "read";

export function statusDot(session: SessionSummary, pendingRequests: number, readAt: number): StatusDot {
  const reason = session.lastTerminal?.reason;
  if (pendingRequests > 0) return "ask";
  if (session.status !== "busy" && reason === "error") return "error";
  if (session.status === "busy") return "busy";
  if (reason === "completed" && updated(session) > readAt) return "unread";
  return "read";
}

export const statusDotClass = (dot: StatusDot): string => `tovu-dot-${dot}`;
