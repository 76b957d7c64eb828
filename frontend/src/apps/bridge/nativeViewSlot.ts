// Where the native-view host plugs into every app frame's bridge. Until one is installed a frame
// gets none, and its "zuvi:native-view" requests stay unanswered.
import type { InstalledApp } from "../api/installed";

/** Attaches the native-view host to one frame; answers its clean-up. */
export type AttachNativeViewBridge = (frame: HTMLIFrameElement, app: InstalledApp) => () => void;

let installed: AttachNativeViewBridge | null = null;

/** Installs the window's native-view host; answers the uninstall. Frames attached earlier keep
 * what they had. */
export function installNativeViewBridge(attach: AttachNativeViewBridge): () => void {
  installed = attach;
  return () => {
    if (installed === attach) installed = null;
  };
}

export function attachNativeViewBridge(frame: HTMLIFrameElement, app: InstalledApp): () => void {
  return installed?.(frame, app) ?? (() => {});
}
