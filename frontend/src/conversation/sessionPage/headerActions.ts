// The header's menu actions as plain functions over their dependencies: export, open folder,
// hand-off and delete. Each reports through the toast and answers whether the menu may close.
import { translate } from "../../foundation/i18n";
import type { ToastLevel } from "../../foundation/ui/toast";
import { exportFileName } from "./exportName";
import { sessionPath } from "./sessionPaths";

export interface HeaderActionDeps {
  exportHtml(sessionId: string): Promise<string>;
  /** Saves text as a download under a file name (an object URL revoked later). */
  download(text: string, fileName: string): void;
  openFolder(path: string): Promise<"app" | "system" | "failed">;
  handoff(sessionId: string): Promise<unknown>;
  deleteSession(sessionId: string): Promise<unknown>;
  navigate(path: string): void;
  toast(text: string, level: ToastLevel): void;
}

/** The text of a thrown value, as the toasts show it. */
export const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

const failed = (key: Parameters<typeof translate>[0], error: unknown) => `${translate(key)}：${messageOf(error)}`;

export async function exportSession(deps: HeaderActionDeps, sessionId: string, title: string): Promise<boolean> {
  try {
    const html = await deps.exportHtml(sessionId);
    deps.download(html, exportFileName(title, sessionId));
    deps.toast(translate("session.exportDone"), "success");
    return true;
  } catch (error) {
    deps.toast(failed("session.exportFailed", error), "error");
    return false;
  }
}

export async function openSessionFolder(deps: HeaderActionDeps, workspace: string | null | undefined): Promise<void> {
  const outcome = workspace ? await deps.openFolder(workspace).catch(() => "failed" as const) : "failed";
  if (outcome === "failed") deps.toast(translate("session.openDirFailed"), "error");
}

/** Hands the session over to a new one; refused while the session is busy. */
export async function handoffSession(deps: HeaderActionDeps, sessionId: string, busy: boolean): Promise<boolean> {
  if (busy) {
    deps.toast(translate("session.handoffBusy"), "error");
    return false;
  }
  try {
    const answer = (await deps.handoff(sessionId)) as { id?: unknown } | null;
    const id = typeof answer?.id === "string" ? answer.id : "";
    if (!id) throw new Error("handoff answered no session");
    deps.toast(translate("session.handoffDone"), "success");
    deps.navigate(sessionPath(id));
    return true;
  } catch (error) {
    deps.toast(failed("session.handoffFailed", error), "error");
    return false;
  }
}

export async function deleteSessionAndLeave(deps: HeaderActionDeps, sessionId: string): Promise<boolean> {
  try {
    await deps.deleteSession(sessionId);
    deps.navigate("/");
    return true;
  } catch (error) {
    deps.toast(messageOf(error), "error");
    return false;
  }
}

/** A download of text through a temporary object URL, revoked after 10 s. */
export function downloadText(text: string, fileName: string, type = "text/html;charset=utf-8"): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
