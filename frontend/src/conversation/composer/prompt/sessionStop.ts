// When the in-session composer shows its stop control, and what a press on it stops: the running
// turn through the store, or, when nothing but subagents runs, each running subagent.
import { agentApi, AgentApiError } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n";
import { showToast, type ToastLevel } from "../../../foundation/ui/toast";

export interface StopInputs {
  busy: boolean;
  /** The local sending flag, within its settle window. */
  sending: boolean;
  /** The store's in-flight user message, within its settle window. */
  inFlightUser: boolean;
  compacting: boolean;
  /** The store asks for the stop control. */
  stopRequested: boolean;
  /** An automatic retry is scheduled or a credential rotation runs (and the retry book is live). */
  retryPending: boolean;
  runningSubagents: readonly string[];
}

export const stopControlShown = (s: StopInputs): boolean =>
  s.busy || s.sending || s.inFlightUser || s.compacting || s.runningSubagents.length > 0 || s.stopRequested || s.retryPending;

export const onlySubagentsRunning = (s: StopInputs): boolean =>
  !s.retryPending && !s.stopRequested && !s.busy && !s.sending && !s.inFlightUser && !s.compacting && s.runningSubagents.length > 0;

export type StopFace = "hidden" | "confirming" | "stop" | "stop-disabled";

/** What the control shows: the confirming spinner while an unconfirmed stop settles (unless the
 * store asks for the control), else the stop button, disabled at two stop requests. */
export function stopFace(s: StopInputs & { abortUnconfirmed: boolean; stopRequests: number }): StopFace {
  if (!stopControlShown(s)) return "hidden";
  if (s.abortUnconfirmed && !s.stopRequested) return "confirming";
  return s.stopRequests >= 2 ? "stop-disabled" : "stop";
}

export const MAX_STOP_REQUESTS = 2;

export interface StopTarget {
  readonly sessionId: string;
  stopRequests(): number;
  abort(): Promise<"accepted" | "settled" | "unconfirmed" | string>;
}

export interface StopDeps {
  subagentAbort?: (sessionId: string, subagentId: string) => Promise<unknown>;
  toast?: (text: string, level: ToastLevel) => void;
}

const errorText = (error: unknown) => (error instanceof AgentApiError ? error.message : error instanceof Error ? error.message : String(error));

/** A press on the stop control. */
export async function stopSession(store: StopTarget, inputs: StopInputs, deps: StopDeps = {}): Promise<void> {
  const toast = deps.toast ?? showToast;
  if (store.stopRequests() >= MAX_STOP_REQUESTS) return;
  try {
    if (onlySubagentsRunning(inputs)) {
      const abortSubagent = deps.subagentAbort ?? ((sessionId, subagentId) => agentApi.subagentAbort!(sessionId, subagentId));
      await Promise.all(inputs.runningSubagents.map((id) => abortSubagent(store.sessionId, id)));
      return;
    }
    if ((await store.abort()) === "unconfirmed") toast(translate("session.stopUnconfirmed"), "warning");
  } catch (error) {
    toast(errorText(error), "error");
  }
}
