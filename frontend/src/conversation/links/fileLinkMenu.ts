// The context menu of file links: who may open it (any view, through a window event) and which
// items it offers where the files are.
import { agentBaseUrl, daemonBaseUrl, isDesktopRuntime, isLoopbackHostname } from "../../foundation/bridge";

export const FILE_LINK_MENU_EVENT = "zuvi:file-link-menu";

export interface FileLinkMenuRequest {
  path: string;
  line?: number;
  x: number;
  y: number;
}

export type FileLinkMenuItem = "open" | "defaultApp" | "reveal" | "saveAs" | "copyFile" | "copyPath";

/** Opens the file link menu at a point of the window (the mounted `FileLinkMenu` shows it). */
export function showFileLinkMenu(path: string, x: number, y: number, line?: number): void {
  const detail: FileLinkMenuRequest = { path, line, x, y };
  window.dispatchEvent(new CustomEvent<FileLinkMenuRequest>(FILE_LINK_MENU_EVENT, { detail }));
}

function hostnameOf(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return "";
  }
}

/** Files are on this machine when both the engine and the daemon run on a loopback host. */
export function filesAreLocal(): boolean {
  return isLoopbackHostname(hostnameOf(agentBaseUrl())) && isLoopbackHostname(hostnameOf(daemonBaseUrl()));
}

/** The items for where the files are; saving and copying files need the shell. */
export function fileLinkMenuItems(local: boolean, desktop: boolean): FileLinkMenuItem[] {
  if (!local) return ["open", "copyPath"];
  if (!desktop) return ["open", "defaultApp", "reveal", "copyPath"];
  return ["open", "defaultApp", "reveal", "saveAs", "copyFile", "copyPath"];
}

export function currentFileLinkMenuItems(): FileLinkMenuItem[] {
  return fileLinkMenuItems(filesAreLocal(), isDesktopRuntime());
}
