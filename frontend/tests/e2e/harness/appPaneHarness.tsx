// The app pane alone, for screenshots and strip tests: its tabs come from the stored groups and
// the fake daemon's app list; tests stub the marketplace's marks through the harness's seams.
import { AppTileIcon } from "../../../src/apps";
import { AppPane } from "../../../src/workspace/appPane/AppPane";
import { appTileIconSeam } from "../../../src/workspace/seams";
import { conversation } from "./conversationHarness";

// The tiles draw their icons as the app does.
appTileIconSeam.fill(AppTileIcon);

conversation.registerView("appPane", (props) => (
  <div class="flex bg-canvas text-fg" style={{ width: `${Number(props.width) || 520}px`, height: "100vh" }}>
    <div class="zuvi-agent-split-right" style={{ flex: "1 1 auto" }}>
      <AppPane />
    </div>
  </div>
));
