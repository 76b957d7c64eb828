// The mini-apps' client behind the conversation pages' seams: app links for the Markdown
// renderer and the mention field, the daemon's external opener and the marketplace's who-am-I.
import { fetchWhoami, openExternalTarget, parseAppLink } from "../../apps";
import { whoamiSeam } from "../../conversation/home/seams";
import { appLinksSeam, openExternalTargetSeam } from "../../conversation/seams/appSeams";

appLinksSeam.fill({ parseAppLink });
openExternalTargetSeam.fill(openExternalTarget);
whoamiSeam.fill(fetchWhoami);
