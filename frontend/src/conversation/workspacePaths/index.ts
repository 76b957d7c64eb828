export { platformFamily, workspacePathKey, type PlatformFamily } from "./pathKey";
export { promoteRecentWorkspace, RECENT_WORKSPACE_LIMIT, type WorkspaceMeta, type WorkspaceMetaEntry } from "./recents";
export { WorkspacePermissionDialog } from "./WorkspacePermissionDialog";
