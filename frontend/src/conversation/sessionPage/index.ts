// The session page, its header, pills and navigator, the workbench frame of full pages, and the
// window's current-session signal.

export { currentSessionRef, setCurrentSessionRef, clearCurrentSessionRef, type CurrentSessionRef } from "./currentSession";
export { exportFileName } from "./exportName";
export { MessageNavigator, type MessageNavigatorProps } from "./MessageNavigator";
export { navigatorEntries, type NavigatorEntry } from "./navigatorEntries";
export { SessionHeader } from "./SessionHeader";
export { isFriendSession, SessionPage } from "./SessionPage";
export { SessionRoute } from "./SessionRoute";
export { SessionStatusPills } from "./SessionStatusPills";
export { returnToAgentContent, WorkbenchPage, type WorkbenchPageProps } from "./WorkbenchPage";
