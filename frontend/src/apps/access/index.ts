// App access control (private apps and their grants) and the author check behind it. The panel
// and the dialog (AppAccessPanel.tsx, AppAccessDialog.tsx) are imported where they are shown.
export * from "./accessClient";
export { appGrantsEntry, appGrantsVersion, clearAppGrants, loadAppGrants, refreshAppGrants, type GrantEntry } from "./grantCache";
export { isLocalPrivateApp, isPrivateApp, privateAppBadgeText } from "./privateBadge";
export * from "./admission";
