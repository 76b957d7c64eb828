// The home page and the window's home state. Loading this module puts the page on the agent
// pane's "/" and hands the home state's account scope and read marks to the pages that ask.
import { homeAccountScopeSeam } from "../submission/ownerKey";
import { viewedSeam } from "../seams";
import { homePageSeam } from "../../workspace/seams";
import { HomePage } from "./HomePage";
import { homeState } from "./windowHomeState";

homePageSeam.fill(HomePage);
homeAccountScopeSeam.fill(() => homeState.accountScope());
viewedSeam.fill((sessionId, time) => homeState.viewed(sessionId, time));

export { HomePage, NEW_SESSION_VIEW_EVENT } from "./HomePage";
export { homeInsights, homeState } from "./windowHomeState";
export type { HomeState, JourneyChoiceTarget } from "./state/homeStateEngine";
export type { GuideChoice } from "./state/ledger";
export * from "./seams";
