// The workspace's app pane: its tabs, strip and app home replace the frame's placeholder.
import { AppPane } from "../../workspace/appPane/AppPane";
import { appPaneSeam } from "../../workspace/seams";

appPaneSeam.fill(AppPane);
