import { shellBridge } from "./shell";

/** Every shell command the frontend may name, by camelCase key. */
export const DESKTOP_COMMANDS = Object.freeze({
  desktopOpenUrl: "desktop_open_url",
  desktopNotify: "desktop_notify",
  desktopCopyText: "desktop_copy_text",
  desktopClipboardFilePaths: "desktop_clipboard_file_paths",
  desktopFocusMainWindow: "desktop_focus_main_window",
  desktopRuntimeInfo: "desktop_runtime_info",
  desktopDaemonLocalToken: "desktop_daemon_local_token",
  desktopReadPromptConfig: "desktop_read_prompt_config",
  desktopWritePromptConfig: "desktop_write_prompt_config",
  desktopPickWorkspaceFolder: "desktop_pick_workspace_folder",
  desktopFsDialog: "desktop_fs_dialog",
  desktopFsReadFile: "desktop_fs_read_file",
  desktopFsWriteFile: "desktop_fs_write_file",
  desktopFsCopyFile: "desktop_fs_copy_file",
  desktopClipboardWriteFiles: "desktop_clipboard_write_files",
  desktopNativeView: "desktop_native_view",
  desktopDiagnostics: "desktop_diagnostics",
  desktopCheckUpdate: "desktop_check_update",
  desktopDownloadUpdate: "desktop_download_update",
  desktopUpdateStatus: "desktop_update_status",
  desktopInstallUpdate: "desktop_install_update",
  desktopCancelUpdate: "desktop_cancel_update",
  restartDaemon: "restart_daemon",
  restartEngine: "restart_engine",
  getPendingAuthDeepLink: "get_pending_auth_deep_link",
  getPendingDeepLink: "get_pending_deep_link",
  desktopPopoutTab: "desktop_popout_tab",
  desktopDockPopout: "desktop_dock_popout",
  desktopListPopouts: "desktop_list_popouts",
  desktopMovePopout: "desktop_move_popout",
  desktopGrabPopout: "desktop_grab_popout",
} as const);

export type DesktopCommandKey = keyof typeof DESKTOP_COMMANDS;
export type DesktopCommand = (typeof DESKTOP_COMMANDS)[DesktopCommandKey];

/**
 * Invokes a shell command, or returns null (not a promise) when the page is not inside the
 * shell, so callers can pick their web fallback with a plain null check.
 */
export function invokeDesktop<T = unknown>(command: DesktopCommand, args?: Record<string, unknown>): Promise<T> | null {
  const core = shellBridge()?.core;
  if (!core || typeof core.invoke !== "function") return null;
  return core.invoke(command, args) as Promise<T>;
}
