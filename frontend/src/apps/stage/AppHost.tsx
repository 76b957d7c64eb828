// The app host of a pane or pop-out window: the stage for one app, with no toolbar and the focus
// scope owned by its container. The window's frame pool runs for the window's lifetime, from the
// first host on, fed by the window's latest app list, together with the prompts that ask the user
// before an app on show uses a device and before an app reads or writes a file not picked for it.
import { createRoot, onCleanup, type JSX } from "solid-js";
import { insert } from "solid-js/web";
import { setPermissionAsker } from "../../foundation/bridge";
import { latestAppList } from "../api/appListFeed";
import { FileAccessPrompt } from "../bridge/FileAccessPrompt";
import { AppFramePool } from "./AppFramePool";
import { AppStage } from "./AppStage";
import { askForDockedApp, PermissionPrompt } from "./PermissionPrompt";

export interface AppHostProps {
  pluginId: string;
  onRefresh(): void;
}

let poolMounted = false;

function mountWindowFramePool(): void {
  if (poolMounted) return;
  poolMounted = true;
  createRoot(() => {
    AppFramePool({
      get plugins() {
        return latestAppList() ?? [];
      },
    });
    onCleanup(setPermissionAsker(askForDockedApp));
    const prompt = document.body.appendChild(document.createElement("div"));
    prompt.className = "zuvi-permission-prompt-root";
    insert(prompt, () => (
      <>
        <PermissionPrompt />
        <FileAccessPrompt />
      </>
    ));
  });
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
