// The sessions list: the sidebar's list, its row menu, and the workspace state the conversation's
// composers and pickers read.
import { listMenuSeam } from "../../conversation/seams/listMenuSeam";
import { sessionListMenuSeam, workspaceStoreSeam } from "../../conversation/seams/workspaceSeams";
import { frameServicesSeam, sessionsListSeam } from "../../workspace/seams";
import { ListMenu, SESSION_MENU_EVENT, SessionsList, sessionsList } from "../../workspace/sessions";

const list = sessionsList();
const workspace = list.workspace;

frameServicesSeam.fill({ ...frameServicesSeam.get(), startWorkspaceChanges: () => list.start() });
sessionsListSeam.fill(SessionsList);
listMenuSeam.fill(ListMenu);
workspaceStoreSeam.fill({
  current: () => workspace.state().current || null,
  recents: () => workspace.state().recents,
  switchWorkspace: (path) => workspace.switchWorkspace(path),
  permissionNotice: () => workspace.notice(),
  raisePermissionNotice: (notice) => workspace.raiseNotice(notice),
  clearPermissionNotice: () => workspace.clearNotice(),
  refreshWorkspaces: () => workspace.load(),
  removeRecent: (path) => workspace.forgetRecent(path),
  loadFailed: () => workspace.unavailable(),
});
sessionListMenuSeam.fill({
  openSessionMenu: (sessionId, at) => window.dispatchEvent(new CustomEvent(SESSION_MENU_EVENT, { detail: { sessionId, ...at } })),
});
