// The session runtime store: one per engine session, fed engine events, read by the session page.
export { createSessionRuntimeStore, SCOPE_CLOSED, STORE_DISPOSED, VIEW_NOT_APPLIED } from "./sessionRuntimeStore";
export type { SessionRuntimeStore, SessionStoreSeams, StoreInternals } from "./sessionRuntimeStore";
export type { SessionRuntimeStoreOptions, ScheduleFrame } from "./storeOptions";
export { RealtimeRequestTimeoutError } from "./requests";
export { applyEngineEvent, flushBufferedDeltas } from "./reducer";
export type { Changes, FollowUp } from "./changes";
export { projectStore, type StoreProjection } from "./projection";
export { estimateTokens, measuredRate, MODEL_SPEED_KEY } from "./speed";
export { INTERRUPTED_TOOL_ERROR } from "./reducer/status";
export type { EngineEvent } from "./engineEvent";
export * from "./records";
export type { CurrentActivity, OutputSpeed } from "./reads";
// The session manager and the retry controller reach the page's toasts and seams: import them
// from "./manager" and "./retry/retryController".
export { providerCaches, createProviderCaches, ROTATION_SEEN_KEY } from "./retry/providerAccounts";
export { parseLoopArgument, type LoopSnapshot } from "./send/loop";
export { composerSend, type ComposerSendHooks } from "./send/composerSend";
export type { RetryOutcome, AutomaticRetry } from "./retry/retryTurn";
export type { AbortOutcome } from "./send/stop";
