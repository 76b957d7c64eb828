export * from "./types";
export { isSameRequest } from "./sameRequest";
export { homeAccountScopeSeam, promptOwnerKey } from "./ownerKey";
export * from "./preparedSessions";
export * from "./promptSubmission";
export * from "./sessionHandOver";
export * from "./PendingSessionPage";
export * from "./homeWiring";
