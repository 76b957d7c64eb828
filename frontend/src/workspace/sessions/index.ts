// The sessions list, its row menu and the workspace state it keeps; the composition root hands
// them to the pages that reach them through seams.
export { ListMenu } from "./ListMenu";
export { SESSION_MENU_EVENT, SessionsList } from "./SessionsList";
export { sessionsList } from "./sessionsListModel";
