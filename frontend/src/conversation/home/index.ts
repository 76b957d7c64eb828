// The home page and the window's home state: the page for the agent pane's "/", and the account
// scope and read marks other pages ask the home state for (the composition root hands them over).
export { HomePage, NEW_SESSION_VIEW_EVENT } from "./HomePage";
export { homeInsights, homeState } from "./windowHomeState";
export type { HomeState, JourneyChoiceTarget } from "./state/homeStateEngine";
export type { GuideChoice } from "./state/ledger";
export * from "./seams";
