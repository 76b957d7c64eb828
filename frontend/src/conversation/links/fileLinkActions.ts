// What each item of the file link menu does, with its toasts.
import { copyFileInShell, copyText, pickSaveFilePath, writeClipboardFiles } from "../../foundation/bridge";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui/toast";
import { confirmRunnableOpen, isRunnableFile } from "./executables";
import { openPathWithFeedback } from "./feedback";
import type { ExternalTargetAction, ExternalTargetOutcome } from "../seams/appSeams";
import type { FileLinkMenuItem, FileLinkMenuRequest } from "./fileLinkMenu";

/** The daemon's open-external service (the apps client owns it). */
export type OpenExternalTarget = (action: ExternalTargetAction, target: string) => Promise<ExternalTargetOutcome>;

interface ActionFailure {
  ok: false;
  error: string;
  code?: string;
  notFound?: boolean;
}

function lastSegment(path: string): string {
  const parts = path.replace(/[\\/]+$/, "").split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

function reportFailure(path: string, failure: ActionFailure): void {
  if (failure.notFound || failure.code === "not_found") {
    showToast(translate("session.fileNotFound", { path }), "warning");
  } else {
    showToast(translate("session.fileActionFailed", { error: failure.error }), "error");
  }
}

async function openExternally(path: string, action: ExternalTargetAction, openExternalTarget: OpenExternalTarget): Promise<void> {
  // The default app of a program is the program itself.
  if (action === "default-app" && isRunnableFile(path) && !(await confirmRunnableOpen(path))) return;
  let result: ExternalTargetOutcome | undefined;
  try {
    result = await openExternalTarget(action, path);
  } catch (error) {
    result = { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  if (!result?.ok) reportFailure(path, result ?? { ok: false, error: "no answer" });
}

async function saveAs(path: string): Promise<void> {
  const destination = await pickSaveFilePath(lastSegment(path));
  if (!destination) return; // cancelled (or no shell to ask)
  const copied = await copyFileInShell(path, destination);
  if (copied.ok) showToast(translate("session.fileSavedAs", { path: destination }), "success");
  else reportFailure(path, copied);
}

async function copyFileToClipboard(path: string): Promise<void> {
  const written = await writeClipboardFiles([path]);
  if (written.ok) showToast(translate("session.fileCopied"), "success");
  else reportFailure(path, written);
}

async function copyPath(path: string): Promise<void> {
  if (await copyText(path)) showToast(translate("session.pathCopied"), "success");
  else showToast(translate("session.fileActionFailed", { error: path }), "error");
}

export async function runFileLinkAction(
  item: FileLinkMenuItem,
  request: FileLinkMenuRequest,
  openExternalTarget: OpenExternalTarget,
): Promise<void> {
  switch (item) {
    case "open":
      await openPathWithFeedback(request.path, request.line);
      return;
    case "defaultApp":
      return openExternally(request.path, "default-app", openExternalTarget);
    case "reveal":
      return openExternally(request.path, "reveal", openExternalTarget);
    case "saveAs":
      return saveAs(request.path);
    case "copyFile":
      return copyFileToClipboard(request.path);
    case "copyPath":
      return copyPath(request.path);
  }
}
