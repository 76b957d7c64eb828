// The home page on the agent pane's "/", and the home state's account scope, account facts and
// read marks for the pages that ask (the session page records a session as viewed through them).
import { homeAccountFactsSeam, viewedSeam } from "../../conversation/seams";
import { homeAccountScopeSeam } from "../../conversation/submission/ownerKey";
import { HomePage, homeState } from "../../conversation/home";
import { homePageSeam } from "../../workspace/seams";

homePageSeam.fill(HomePage);
homeAccountScopeSeam.fill(() => homeState.accountScope());
homeAccountFactsSeam.fill({
  owner: () => homeState.accountScope(),
  accountScope: () => homeState.accountScope(),
  accountGeneration: () => homeState.accountGeneration(),
  identityRevision: () => homeState.identityRevision(),
  ensureAccount: () => homeState.ensureAccount(),
});
viewedSeam.fill((sessionId, time) => homeState.viewed(sessionId, time));
