// The composition root's seam wiring: every page offers its pieces by export, and these modules
// hand them to the pages that reach them through seams. One module per owner; a newly landed
// owner adds its module here (and drops its seams from the allow-list of the seams browser test).
import "./settings";
import "./sessionsList";
import "./home";
import "./onboarding";
import "./dependencies";
import "./sessionPage";
import "./speech";
import "./pickers";
import "./links";
import "./friends";
import "./friendsAccount";
import "./timers";
import "./apps";
import "./sketchpad";
import "./appPane";
import "./appHost";
import "./appMenus";
