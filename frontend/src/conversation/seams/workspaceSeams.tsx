// Seams to the workspace layout: the workspace state of the sessions list and its row menu.
import { createSignal } from "solid-js";
import { createSeam, placeholderCall } from "./seam";

export interface WorkspaceStateView {
  /** The current workspace folder, or null before the first load. */
  current(): string | null;
  /** Recent folders, newest first. */
  recents(): readonly string[];
  /** Switches the current folder (engine call, recents update, reload). */
  switchWorkspace(path: string): Promise<void>;
  /** The notice raised when the system's privacy protection blocks the current folder. */
  permissionNotice(): WorkspacePermissionNotice | null;
  /** Raises the notice, say for a first prompt the engine refused with
   * "workspace.permission_denied". */
  raisePermissionNotice(notice: WorkspacePermissionNotice): void;
  clearPermissionNotice(): void;
  /** Reads the current workspace and the recents from the engine again. */
  refreshWorkspaces(): Promise<void>;
  /** Drops a folder from the engine's recents. */
  removeRecent(path: string): Promise<void>;
  /** True when the last read of the workspace information failed. */
  loadFailed(): boolean;
}

export interface WorkspacePermissionNotice {
  message: string;
  /** A folder the workspace can move to instead, when there is one. */
  relocatePath?: string | null;
  source?: string;
}

const WORKSPACE_COMING = "the workspace state of the sessions list";
// Until the store lands its placeholder keeps a raised notice, so the dialog still shows it.
const [placeholderNotice, setPlaceholderNotice] = createSignal<WorkspacePermissionNotice | null>(null);
export const workspaceStoreSeam = createSeam<WorkspaceStateView>("workspaceStore", "functions", WORKSPACE_COMING, {
  current: () => null,
  recents: () => [],
  switchWorkspace: () => placeholderCall("workspaceStore", WORKSPACE_COMING),
  permissionNotice: placeholderNotice,
  raisePermissionNotice: (notice) => void setPlaceholderNotice(notice),
  clearPermissionNotice: () => void setPlaceholderNotice(null),
  refreshWorkspaces: async () => {},
  removeRecent: () => placeholderCall("workspaceStore", WORKSPACE_COMING),
  loadFailed: () => false,
});

export interface SessionListMenu {
  /** Opens the row menu of a session (rename, pin, mark read, delete) at a screen point. */
  openSessionMenu(sessionId: string, at: { x: number; y: number }): void;
}

const MENU_COMING = "the sessions list's row menu";
export const sessionListMenuSeam = createSeam<SessionListMenu>("sessionListMenu", "functions", MENU_COMING, {
  openSessionMenu: () => placeholderCall("sessionListMenu", MENU_COMING),
});
