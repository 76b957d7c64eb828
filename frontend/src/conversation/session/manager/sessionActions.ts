// Small operations on a session that the transcript and the sessions list offer: branching at a
// message, restoring the files' snapshot of a message, and forgetting a deleted session.
import { removeStoredKey } from "../../../foundation/bridge/storage";
import { agentApi } from "../../../foundation/engine/agentApi";
import { branchPrefillText } from "../../../foundation/engine/errors";
import { translate } from "../../../foundation/i18n";
import { showToast, type ToastLevel } from "../../../foundation/ui/toast";
import { forgetRetryBook } from "../retry/retryBook";
import { dropRotation } from "../retry/rotationState";
import type { SessionRuntimeStore } from "../sessionRuntimeStore";
import { groupsKey, heldQueueKey, toolCardsKey, verbosityKey } from "../viewMemory";

export interface SessionActionDeps {
  branch(sessionId: string, messageId: string): Promise<unknown>;
  restoreSnapshot(sessionId: string, messageId: string): Promise<unknown>;
  deleteSession(sessionId: string): Promise<unknown>;
  toast(text: string, level: ToastLevel): unknown;
}

export const draftKey = (sessionId: string) => `zuvi:agent-draft:session:${sessionId}`;

/** Every local-storage key that names one session. */
export const sessionKeys = (sessionId: string) => [verbosityKey, groupsKey, toolCardsKey, heldQueueKey, draftKey].map((key) => key(sessionId));

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function defaultActionDeps(): SessionActionDeps {
  return {
    branch: (sessionId, messageId) => agentApi.branch!(sessionId, messageId),
    restoreSnapshot: (sessionId, messageId) => agentApi.restoreSnapshot!(sessionId, messageId),
    deleteSession: (sessionId) => agentApi.deleteSession!(sessionId),
    toast: (text, level) => showToast(text, level),
  };
}

export function createSessionActions(disposeSession: (sessionId: string) => void, overrides: Partial<SessionActionDeps> = {}) {
  const deps: SessionActionDeps = { ...defaultActionDeps(), ...overrides };

  /** Disposes the session's store and removes everything the page kept for it. */
  function forgetSession(sessionId: string): void {
    disposeSession(sessionId);
    for (const key of sessionKeys(sessionId)) removeStoredKey(key);
    forgetRetryBook(sessionId);
    dropRotation(sessionId);
  }

  return {
    forgetSession,
    /** Deletes the session in the engine, then forgets it here. */
    async deleteSession(sessionId: string): Promise<void> {
      await deps.deleteSession(sessionId);
      forgetSession(sessionId);
    },
    /**
     * Branches the session to before the message. The reload drops settled messages the page no
     * longer has, so the old tail goes even when no removal event came.
     */
    async branchSession(store: SessionRuntimeStore, messageId: string): Promise<boolean> {
      try {
        const answer = await deps.branch(store.sessionId, messageId);
        await store.loadInitial({ keepLocalMissing: false });
        const prefill = branchPrefillText(answer);
        if (prefill) store.setDraft(prefill);
        deps.toast(translate("session.branched"), "info");
        return true;
      } catch (error) {
        deps.toast(`${translate("session.branchFailed")}：${messageOf(error)}`, "error");
        return false;
      }
    },
    async rollbackSession(store: SessionRuntimeStore, messageId: string): Promise<boolean> {
      try {
        await deps.restoreSnapshot(store.sessionId, messageId);
        deps.toast(translate("session.rollbackDone"), "info");
        return true;
      } catch (error) {
        deps.toast(`${translate("session.rollbackFailed")}：${messageOf(error)}`, "error");
        return false;
      }
    },
  };
}
