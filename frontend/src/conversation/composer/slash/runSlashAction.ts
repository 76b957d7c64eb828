// Running a client action chosen from the slash popup or sent as a whole text.
import { createSignal } from "solid-js";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import { sessionPath } from "../../sessionPage/sessionPaths";
import type { SlashActionId } from "./slashEntries";

export interface SlashActionStore {
  readonly sessionId: string;
  compact(instructions?: string): Promise<void>;
  loopCommand(argument: string): void;
}

export interface SlashNavigation {
  /** Goes to an app path; `replaceOverlay` replaces the history entry between overlay pages. */
  navigate(path: string, options?: { replaceOverlay?: boolean }): void;
}

export interface SlashPanelRequest {
  sessionId: string;
  seq: number;
}

// Requests to the session page's own panels; each carries an increasing sequence number so that
// asking twice opens twice.
const [subagentPanelRequest, setSubagentPanelRequest] = createSignal<SlashPanelRequest | null>(null);
const [branchNavigatorRequest, setBranchNavigatorRequest] = createSignal<SlashPanelRequest | null>(null);
let requestSeq = 0;
export { branchNavigatorRequest, subagentPanelRequest };

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The new session's id from a handoff answer. */
function handoffSessionId(answer: unknown): string | null {
  if (!answer || typeof answer !== "object") return null;
  const record = answer as Record<string, unknown>;
  for (const key of ["id", "sessionId", "newSessionId"]) {
    const value = record[key];
    if (typeof value === "string" && value) return value;
  }
  return null;
}

export async function runSlashAction(id: SlashActionId, args: string, store: SlashActionStore, navigation: SlashNavigation): Promise<void> {
  switch (id) {
    case "compact":
      try {
        await store.compact(args);
      } catch (error) {
        showToast(messageOf(error), "error");
      }
      return;
    case "extensions":
      navigation.navigate("/settings/extensions", { replaceOverlay: true });
      return;
    case "agents":
      setSubagentPanelRequest({ sessionId: store.sessionId, seq: ++requestSeq });
      return;
    case "branch":
      setBranchNavigatorRequest({ sessionId: store.sessionId, seq: ++requestSeq });
      return;
    case "loop":
      store.loopCommand(args);
      return;
    case "plan":
      showToast(translate("slash.action.plan.unavailable"), "info");
      return;
    case "handoff": {
      const instructions = args.trim();
      try {
        const answer = await agentApi.handoff!(store.sessionId, instructions ? instructions : undefined);
        showToast(translate("slash.action.handoff.done"), "success");
        const next = handoffSessionId(answer);
        if (next) navigation.navigate(sessionPath(next));
      } catch (error) {
        showToast(messageOf(error), "error");
      }
      return;
    }
  }
}

/** On the home page only "extensions" does something; the rest belong inside a session. */
export function runHomeSlashAction(id: SlashActionId, navigation: SlashNavigation): void {
  if (id === "extensions") navigation.navigate("/settings/extensions", { replaceOverlay: true });
  else showToast(translate("slash.action.sessionOnly"), "info");
}
