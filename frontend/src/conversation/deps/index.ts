// The window's dependency store and repair flow, wired to the engine, the home selection and the
// prompt submission; the home page, the memory picker and the settings page read it.
import { copyText } from "../../foundation/bridge/copyText";
import { agentApi, subscribeAgentEvents } from "../../foundation/engine";
import { showToast } from "../../foundation/ui";
import { homeSelection } from "../homeModel";
import { workspaceStoreSeam } from "../seams";
import { promptSubmission, resetPromptSubmission, submitPrompt } from "../submission/promptSubmission";
import { createDependencyRepair } from "./dependencyRepair";
import { createDependencyStore } from "./dependencyStore";
import { copyToast, repairToast, type RepairToast } from "./repairFeedback";

export * from "./types";
export { deriveMemoryReadiness, mebibytes } from "./readiness";
export { FAST_POLL_MS, SLOW_POLL_MS, createDependencyStore, type DependencyStore } from "./dependencyStore";
export { createDependencyRepair, REPAIR_NO_MODEL, type DependencyRepair, type RepairOutcome, type CopyOutcome } from "./dependencyRepair";

export const OPEN_SESSION_EVENT = "zuvi:open-session";

export const dependencyStore = createDependencyStore({
  fetchReport: () => agentApi.deps!(),
  retry: (id) => agentApi.retryDep!(id, {}),
  onDepsChanged(reload) {
    subscribeAgentEvents((event) => {
      if (event.type === "config.updated" && event.key === "deps") reload();
    });
  },
  now: () => Date.now(),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
});

export const { startDependencyStore, loadDependencies, dependencyById, memoryReadiness, retryDependency, retryFailedMemoryDependencies } = dependencyStore;

function openSession(sessionId: string): void {
  window.dispatchEvent(new CustomEvent(OPEN_SESSION_EVENT, { detail: sessionId }));
}

export const dependencyRepairFlow = createDependencyRepair({
  store: dependencyStore,
  fetchRepairPrompt: (id) => agentApi.repairDepPrompt!(id),
  submission: promptSubmission,
  submitPrompt,
  resetSubmission: resetPromptSubmission,
  captureSelection: () => ({
    workspace: workspaceStoreSeam.get().current(),
    model: homeSelection.selection(),
    thinkingLevel: homeSelection.thinking(),
  }),
  openSession,
  copy: async (text) => (await copyText(text)) !== null,
});

export const { runDependencyRepair, copyDependencyRepairPrompt, reopenDependencyRepair, dependencyRepairSession } = dependencyRepairFlow;

function show(toast: RepairToast | null): void {
  if (!toast) return;
  const sessionId = toast.sessionId;
  showToast(toast.text, toast.level, sessionId ? () => openSession(sessionId) : undefined);
}

/** The AI repair button: runs the repair and reports its outcome. */
export async function repairWithFeedback(id: string): Promise<void> {
  show(repairToast(await runDependencyRepair(id)));
}

/** The copy button: copies the prompt (or the core diagnostic's steps) and reports the outcome. */
export async function copyWithFeedback(id?: string): Promise<void> {
  show(copyToast(await copyDependencyRepairPrompt(id)));
}
