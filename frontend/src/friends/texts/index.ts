export { friendErrorTextKey, friendErrorTextRules } from "./errorTextKey";
export { friendNotificationText, friendText } from "./friendText";
export { friendWorkspaceTexts, type FriendTextKey, type FriendTextTable } from "./workspaceTexts";
