// One small wrapper per shell command, each with the empty value its caller needs outside the
// shell.
import { DESKTOP_COMMANDS, invokeDesktop } from "./commands";
import { describeError, recordDiagnosticEvent } from "./diagnostics";
import { redactLinksInText } from "./redact";

export type DesktopCopyResult =
  | { ok: true; bytes?: number }
  | { ok: false; notFound: boolean; error: string };

export const DESKTOP_UNAVAILABLE_RESULT: DesktopCopyResult = Object.freeze({
  ok: false,
  notFound: false,
  error: "desktop runtime unavailable",
}) as DesktopCopyResult;

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

function copyFailure(error: unknown): DesktopCopyResult {
  const text = errorText(error);
  return { ok: false, notFound: text.startsWith("not_found:"), error: text };
}

/** Restarts the daemon, then the engine (always asked), and reports the daemon's failure last. */
export async function restartLocalServices(): Promise<void> {
  const daemon = invokeDesktop(DESKTOP_COMMANDS.restartDaemon);
  if (!daemon) throw new Error("当前环境不支持重启本地服务");
  let daemonError: unknown = null;
  let daemonFailed = false;
  try {
    await daemon;
  } catch (error) {
    daemonFailed = true;
    daemonError = error;
  }
  const engine = invokeDesktop(DESKTOP_COMMANDS.restartEngine);
  if (!engine) throw new Error("当前环境不支持重启本地引擎");
  await engine;
  if (daemonFailed) throw daemonError;
}

async function didInShell(pending: Promise<unknown> | null, fallback: string, redact = false): Promise<boolean> {
  if (!pending) return false;
  try {
    await pending;
    return true;
  } catch (error) {
    const text = describeError(error, fallback);
    recordDiagnosticEvent(redact ? redactLinksInText(text) : text);
    return false;
  }
}

/** The shell's error names the link; it is recorded without the link's query and fragment. */
export function openUrlInShell(url: string): Promise<boolean> {
  return didInShell(invokeDesktop(DESKTOP_COMMANDS.desktopOpenUrl, { url }), "desktop_open_url failed", true);
}

export function copyTextInShell(text: string): Promise<boolean> {
  return didInShell(invokeDesktop(DESKTOP_COMMANDS.desktopCopyText, { text }), "desktop_copy_text failed");
}

/** One file on the clipboard as the shell reports it. */
export interface ClipboardFileEntry {
  path: string;
  name: string;
  size: number;
}

/**
 * The clipboard's file records, as the shell answers them. The records are not checked here:
 * the attachment queue pairs them with the pasted files and drops them on any mismatch.
 */
export async function readClipboardFilePaths(): Promise<ClipboardFileEntry[]> {
  const pending = invokeDesktop<unknown>(DESKTOP_COMMANDS.desktopClipboardFilePaths);
  if (!pending) return [];
  try {
    const answer = await pending;
    return Array.isArray(answer) ? (answer as ClipboardFileEntry[]) : [];
  } catch {
    return [];
  }
}

/** The shell's file dialog: the chosen path, null when cancelled or failed, undefined outside the shell. */
async function fsDialog(args: Record<string, unknown>): Promise<string | null | undefined> {
  const pending = invokeDesktop<unknown>(DESKTOP_COMMANDS.desktopFsDialog, args);
  if (!pending) return undefined;
  try {
    const answer = await pending;
    return typeof answer === "string" ? answer : null;
  } catch (error) {
    recordDiagnosticEvent(describeError(error, "desktop_fs_dialog failed"));
    return null;
  }
}

export function pickSaveFilePath(defaultPath: string, title?: string): Promise<string | null | undefined> {
  return fsDialog({ mode: "save-file", defaultPath, ...(title ? { title } : {}) });
}

export interface DialogFilter {
  name: string;
  /** Extensions without dots. */
  extensions: string[];
}

/** The shell's open-file dialog for one existing file. */
export function pickFilePath(options: { title?: string; filters?: DialogFilter[] } = {}): Promise<string | null | undefined> {
  return fsDialog({ mode: "pick-file", ...(options.title ? { title: options.title } : {}), ...(options.filters?.length ? { filters: options.filters } : {}) });
}

export async function copyFileInShell(src: string, dest: string): Promise<DesktopCopyResult> {
  const pending = invokeDesktop<unknown>(DESKTOP_COMMANDS.desktopFsCopyFile, { src, dest });
  if (!pending) return DESKTOP_UNAVAILABLE_RESULT;
  try {
    const bytes = await pending;
    return { ok: true, bytes: Number(bytes) };
  } catch (error) {
    return copyFailure(error);
  }
}

export async function writeClipboardFiles(paths: string[]): Promise<DesktopCopyResult> {
  const pending = invokeDesktop(DESKTOP_COMMANDS.desktopClipboardWriteFiles, { paths });
  if (!pending) return DESKTOP_UNAVAILABLE_RESULT;
  try {
    await pending;
    return { ok: true };
  } catch (error) {
    return copyFailure(error);
  }
}

export async function pickWorkspaceFolder(current: string | null): Promise<string | null | undefined> {
  const pending = invokeDesktop<unknown>(DESKTOP_COMMANDS.desktopPickWorkspaceFolder, { current });
  if (!pending) return undefined;
  try {
    const answer = await pending;
    return typeof answer === "string" ? answer : null;
  } catch (error) {
    recordDiagnosticEvent(describeError(error, "Failed to pick workspace folder"));
    console.warn("[ZuviDesktop] failed to pick workspace folder", error);
    return undefined;
  }
}
