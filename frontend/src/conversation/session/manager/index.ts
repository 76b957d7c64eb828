// The page's one session manager and the session operations built on it.
import type { EngineEvent } from "../engineEvent";
import type { SessionRuntimeStore } from "../sessionRuntimeStore";
import { createSessionActions } from "./sessionActions";
import { createSessionManager, type SessionManager, type SessionSeed } from "./sessionManager";

export { createSessionManager, LEASE_CLOSED, MAX_ENTRIES, type SessionManager, type SessionManagerDeps, type SessionSeed } from "./sessionManager";
export { createSessionActions, draftKey, sessionKeys, type SessionActionDeps } from "./sessionActions";

let pageManager: SessionManager | null = null;
let pageActions: ReturnType<typeof createSessionActions> | null = null;

function manager(): SessionManager {
  pageManager ??= createSessionManager();
  return pageManager;
}

function actions(): ReturnType<typeof createSessionActions> {
  pageActions ??= createSessionActions((sessionId) => manager().disposeSession(sessionId));
  return pageActions;
}

/** Leases the session's store: supervised while any lease is held. */
export const acquireSessionStore = (sessionId: string, seed?: SessionSeed): { store: SessionRuntimeStore; release(): void } =>
  manager().acquireSessionStore(sessionId, seed);
/** The session's store without a lease (created when missing). */
export const peekSessionStore = (sessionId: string, seed?: SessionSeed): SessionRuntimeStore => manager().peekSessionStore(sessionId, seed);
export const addSessionEventTap = (sessionId: string, listener: (event: EngineEvent) => void): (() => void) =>
  manager().addSessionEventTap(sessionId, listener);
export const sessionRetryController = (sessionId: string) => manager().retryController(sessionId);
export const branchSession = (store: SessionRuntimeStore, messageId: string) => actions().branchSession(store, messageId);
export const rollbackSession = (store: SessionRuntimeStore, messageId: string) => actions().rollbackSession(store, messageId);
/** Every place that deletes a session calls this (or `deleteSession`) so nothing of it is left behind. */
export const forgetSession = (sessionId: string) => actions().forgetSession(sessionId);
export const deleteSession = (sessionId: string) => actions().deleteSession(sessionId);
