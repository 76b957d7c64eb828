// Links in messages are written by a model, so a link to a program must not start it on one
// click: files that run when opened are opened only after the user confirmed the full path.
import { createSignal } from "solid-js";

// Programs, installers and scripts that the system (or a file manager) runs instead of showing.
// Source files an agent edits (.py, .js, .ts, ...) open in an editor and are not listed.
const RUNNABLE_EXTENSIONS = new Set([
  // POSIX programs, launchers and shell scripts
  "sh", "bash", "zsh", "ksh", "csh", "tcsh", "fish", "command", "tool", "desktop", "appimage",
  "run", "bin", "deb", "rpm",
  // Windows programs, installers and script hosts
  "exe", "msi", "msix", "appx", "bat", "cmd", "com", "scr", "pif", "cpl", "ps1", "psm1",
  "vbs", "vbe", "jse", "wsf", "wsh", "hta", "reg", "lnk",
  // Java archives run on a double click where Java is installed
  "jar",
]);

/** Whether opening this path would run it rather than show it. */
export function isRunnableFile(path: string): boolean {
  const name = path.replace(/[\\/]+$/, "").split(/[\\/]/).pop() ?? "";
  const dot = name.lastIndexOf(".");
  if (dot < 0) return false;
  return RUNNABLE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

export interface RunnableOpenRequest {
  path: string;
  answer: (confirmed: boolean) => void;
}

const [pendingRequest, setPendingRequest] = createSignal<RunnableOpenRequest | null>(null);

/** The question on screen, for the component that shows it. */
export const runnableOpenRequest = pendingRequest;

let hosts = 0;

/**
 * Asks the user before a runnable file is opened; resolves false when declined. Without a mounted
 * host nobody can be asked, so the answer is no. A new question declines the one before it.
 */
export function confirmRunnableOpen(path: string): Promise<boolean> {
  if (hosts === 0) return Promise.resolve(false);
  pendingRequest()?.answer(false);
  return new Promise((resolve) => {
    const request: RunnableOpenRequest = {
      path,
      answer(confirmed) {
        if (pendingRequest() === request) setPendingRequest(null);
        resolve(confirmed);
      },
    };
    setPendingRequest(request);
  });
}

/** Counts the components able to ask; returns the function that removes one. */
export function registerRunnableOpenHost(): () => void {
  hosts += 1;
  return () => {
    hosts -= 1;
    if (hosts === 0) pendingRequest()?.answer(false);
  };
}
