// Opening what messages link to: the daemon's handler first (the right app or editor, at a line,
// or a diff), then the shell's system opener, then, for web links only, a browser window.
// Nothing here throws; every path ends in an outcome the caller shows as it likes.
import { openUrlWithFallback } from "../../foundation/bridge";
import {
  dispatchOpenUrlIntent,
  dispatchShowDiffIntent,
  openFileInDaemon,
  registerFileChange,
  type DaemonCallResult,
  type FileChange,
} from "./daemonCalls";
import { confirmRunnableOpen, isRunnableFile } from "./executables";
import { linkKind, splitLineSuffix } from "./linkKinds";
import { logOpenOutcome, warnAppChainFailed, type OpenLogKind, type OpenOutcome } from "./linkLog";

export type { OpenOutcome } from "./linkLog";

function finish(kind: OpenLogKind, target: string, outcome: OpenOutcome): OpenOutcome {
  logOpenOutcome(kind, target, outcome);
  return outcome;
}

function isWebAddress(url: string): boolean {
  if (linkKind(url) !== "http") return false;
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:";
  } catch {
    return false;
  }
}

/**
 * Opens a web address. Only http and https are handed on: a model-written "javascript:" or
 * "data:" link would otherwise reach the browser step, which runs it in a window of our origin.
 */
export async function openUrl(url: string): Promise<OpenOutcome> {
  const target = url.trim();
  if (!isWebAddress(target)) return finish("url", target, "failed");
  const outcome = await openUrlWithFallback(target, {
    app: () => dispatchOpenUrlIntent(target),
    onAppFailure: (reason) => warnAppChainFailed(target, reason),
  });
  return finish("url", target, outcome);
}

/** Opens a mail link with the system's mail program (or the page itself as the last resort). */
export async function openMailto(address: string): Promise<OpenOutcome> {
  const target = address.trim();
  if (linkKind(target) !== "mailto") return finish("mailto", target, "failed");
  return finish("mailto", target, await openUrlWithFallback(target, { kind: "mailto" }));
}

/** The system's opener for a local path; a path never goes to a browser window. */
async function openWithSystem(path: string): Promise<OpenOutcome> {
  if (isRunnableFile(path) && !(await confirmRunnableOpen(path))) return "declined";
  return openUrlWithFallback(path, { kind: "path" });
}

/**
 * Opens a local file, at a line when the path ends in ":<line>" or a line is given (the given one
 * wins). "missing" when the daemon knows the file does not exist: the system is not asked then.
 */
export async function openPath(path: string, line?: number, endLine?: number): Promise<OpenOutcome> {
  const split = splitLineSuffix(path.trim());
  const target = split.path;
  if (target === "") return finish("path", target, "failed");
  if (isRunnableFile(target) && !(await confirmRunnableOpen(target))) return finish("path", target, "declined");
  const opened = await openFileInDaemon(target, line ?? split.line, endLine);
  if (opened.ok) return finish("path", target, "app");
  if (opened.code === "not_found") return finish("path", target, "missing");
  warnAppChainFailed(target, opened.error);
  return finish("path", target, await openUrlWithFallback(target, { kind: "path" }));
}

/** Shows a file change as a diff in the daemon; else opens the changed file with the system. */
export async function openFileChange(change: FileChange): Promise<OpenOutcome> {
  const target = typeof change?.path === "string" ? change.path.trim() : "";
  if (target === "") return finish("path", target, "failed");
  const shown = await showDiff(change, target);
  if (shown.ok) return finish("path", target, "app");
  warnAppChainFailed(target, shown.error);
  return finish("path", target, await openWithSystem(target));
}

async function showDiff(change: FileChange, path: string): Promise<DaemonCallResult> {
  const registered = await registerFileChange(change);
  return registered.ok ? dispatchShowDiffIntent(path) : registered;
}
