// The page at "/session/__pending__" while a home prompt becomes a new session: it hands the
// finished session to its store and moves on to it, or goes back home with the failure shown.
import { createEffect, untrack, type JSX } from "solid-js";
import { useNavigate } from "@solidjs/router";
import { translate } from "../../foundation/i18n/translate";
import { showToast } from "../../foundation/ui/toast";
import { favoritesButtonSeam } from "../seams/appSeams";
import { SeamView } from "../seams/seam";
import { sessionPath } from "../sessionPage/sessionPaths";
import { workspaceStoreSeam } from "../seams/workspaceSeams";
import { promptSubmission, resetPromptSubmission } from "./promptSubmission";
import { handOverFirstPrompt } from "./sessionHandOver";
import type { PromptSubmission } from "./types";

export const PENDING_SESSION_ID = "__pending__";
export const PENDING_SESSION_PATH = `/session/${PENDING_SESSION_ID}`;
export const WORKSPACE_PERMISSION_DENIED = "workspace.permission_denied";

/** The pending id is this page, never a session. */
export const isPendingSessionId = (id: string | undefined): boolean => id === PENDING_SESSION_ID;

function handOver(current: PromptSubmission, sessionId: string): void {
  try {
    handOverFirstPrompt(sessionId, {
      text: current.text,
      attachments: [...current.attachments],
      ...(current.since !== undefined ? { since: current.since } : {}),
      ...(current.clientRequestId ? { clientRequestId: current.clientRequestId } : {}),
      ...(current.workspace ? { workspace: current.workspace } : {}),
    });
  } catch (error) {
    // The session page still loads the session's history; only the instant echo is missing.
    console.error("[prompt] handing the first prompt to the session store failed", error);
  }
}

function reportFailure(current: PromptSubmission): void {
  const message = current.error ?? "";
  if (current.errorCode === WORKSPACE_PERMISSION_DENIED) {
    workspaceStoreSeam.get().raisePermissionNotice({ message, source: "prompt" });
  } else {
    showToast(`${translate("home.createFailed")}：${message}`, "error");
  }
}

export function PendingSessionPage(): JSX.Element {
  const navigate = useNavigate();
  // One outcome per visit: the reset after a hand-over must not read as "nothing pending".
  let left = false;
  const leave = (path: string) => {
    left = true;
    navigate(path, { replace: true });
  };
  createEffect(() => {
    const current = promptSubmission();
    if (left) return;
    untrack(() => {
      if (current.status === "ready" && current.sessionId) {
        handOver(current, current.sessionId);
        left = true;
        resetPromptSubmission();
        leave(sessionPath(current.sessionId));
      } else if (current.status === "error") {
        reportFailure(current);
        leave("/");
      } else if (current.status === "idle") {
        // Nothing is on its way (say the page was reloaded here): waiting would never end.
        leave("/");
      }
    });
  });

  return (
    <div class="flex h-full min-h-0 flex-col bg-canvas text-fg" data-testid="pending-session">
      <header class="flex h-12 shrink-0 items-center justify-between px-4">
        <img src="/zuvi-logo-horizontal.svg" alt="Zuvi" class="h-6 w-auto opacity-80" />
        <SeamView seam={favoritesButtonSeam} props={{}} />
      </header>
      <div class="flex flex-1 flex-col items-center justify-center gap-3" role="status" aria-label={translate("common.loading")}>
        <div class="h-2 w-40 animate-pulse rounded-full bg-elevated" />
        <span class="text-xs text-muted">{translate("session.loadingShort")}</span>
      </div>
    </div>
  );
}
