// The frontend's side of the shell's update commands. Outside the shell the check says updates
// are unsupported, the status is idle and the actions fail with the same text.
import { DESKTOP_COMMANDS, invokeDesktop, listenShellEvent, SHELL_EVENTS, type ShellUnlisten } from "../../foundation/bridge";
import { UPDATE_UNSUPPORTED } from "./updateText";

export interface DesktopUpdateInfo {
  version: string;
  currentVersion?: string | null;
  body?: string | null;
  date?: string | null;
  [key: string]: unknown;
}

export interface DesktopUpdateCheck {
  status: "disabled" | "none" | "available" | (string & {});
  currentVersion?: string | null;
  update?: DesktopUpdateInfo | null;
  message?: string | null;
}

export interface DesktopUpdateStatus {
  status: "idle" | "checking" | "downloading" | "readyToInstall" | "installing" | "installed" | "error" | "cancelled" | (string & {});
  version?: string | null;
  downloaded?: number | null;
  total?: number | null;
  message?: string | null;
  pending: boolean;
}

export const UPDATE_WINDOW_EVENTS = {
  check: "zuvi:desktop-update-check-requested",
  download: "zuvi:desktop-update-download-requested",
  install: "zuvi:desktop-update-install-requested",
} as const;

function unsupported(): Promise<never> {
  return Promise.reject(new Error(UPDATE_UNSUPPORTED));
}

export function checkDesktopUpdate(): Promise<DesktopUpdateCheck> {
  return (
    invokeDesktop<DesktopUpdateCheck>(DESKTOP_COMMANDS.desktopCheckUpdate) ??
    Promise.resolve({ status: "disabled", message: UPDATE_UNSUPPORTED })
  );
}

export function downloadDesktopUpdate(version: string | null): Promise<unknown> {
  return invokeDesktop(DESKTOP_COMMANDS.desktopDownloadUpdate, { version }) ?? unsupported();
}

export function installDesktopUpdate(): Promise<unknown> {
  return invokeDesktop(DESKTOP_COMMANDS.desktopInstallUpdate) ?? unsupported();
}

export function cancelDesktopUpdate(): Promise<unknown> {
  return invokeDesktop(DESKTOP_COMMANDS.desktopCancelUpdate) ?? unsupported();
}

export function desktopUpdateStatus(): Promise<DesktopUpdateStatus> {
  return invokeDesktop<DesktopUpdateStatus>(DESKTOP_COMMANDS.desktopUpdateStatus) ?? Promise.resolve({ status: "idle", pending: false });
}

export function onDesktopUpdate(handler: (status: DesktopUpdateStatus) => void): Promise<ShellUnlisten> {
  return listenShellEvent<DesktopUpdateStatus>(SHELL_EVENTS.desktopUpdate, handler);
}

export function requestUpdateCheck(): void {
  window.dispatchEvent(new CustomEvent(UPDATE_WINDOW_EVENTS.check, { detail: { manual: true } }));
}

export function requestUpdateDownload(): void {
  window.dispatchEvent(new CustomEvent(UPDATE_WINDOW_EVENTS.download));
}
