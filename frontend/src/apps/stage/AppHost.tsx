// The app host of a pane or pop-out window: the stage for one app, with no toolbar and the focus
// scope owned by its container. The window's frame pool runs for the window's lifetime, from the
// first host on, fed by the window's latest app list.
import { createRoot, type JSX } from "solid-js";
import { latestAppList } from "../api/appListFeed";
import { AppFramePool } from "./AppFramePool";
import { AppStage } from "./AppStage";

export interface AppHostProps {
  pluginId: string;
  onRefresh(): void;
}

let poolMounted = false;

function mountWindowFramePool(): void {
  if (poolMounted) return;
  poolMounted = true;
  createRoot(() =>
    AppFramePool({
      get plugins() {
        return latestAppList() ?? [];
      },
    }),
  );
}

export function AppHost(props: AppHostProps): JSX.Element {
  mountWindowFramePool();
  const plugins = () => (latestAppList() ?? []).filter((app) => app?.manifest?.id === props.pluginId);
  return (
    <div class="zuvi-app-host" data-app-host={props.pluginId}>
      <AppStage plugins={plugins()} layout="hidden" fullscreen={false} hideToolbar={true} focusScope="owned" onRefresh={props.onRefresh} />
    </div>
  );
}
