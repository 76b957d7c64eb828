// Views of link opening for browser tests: the file link menu (with the toasts its actions show)
// and the folder-permission dialog over a store whose notice the test gives.
import { createSignal } from "solid-js";
import { FileLinkMenu, showFileLinkMenu } from "../../../src/conversation/links";
import type { WorkspacePermissionNotice } from "../../../src/conversation/seams";
import { WorkspacePermissionDialog } from "../../../src/conversation/workspacePaths";
import type { WindowPlatform } from "../../../src/foundation/chrome/platform";
import { ToastHost } from "../../../src/foundation/ui/ToastHost";
import { conversation } from "./conversationHarness";

export const FILE_LINK_PATH = "/work/登录页/src/app/main.ts";

conversation.registerView("fileLinkMenu", () => (
  <div class="min-h-screen bg-canvas p-6 text-fg" data-testid="file-link-view">
    <p class="text-sm">
      见{" "}
      <a
        class="text-accent underline"
        href={FILE_LINK_PATH}
        data-testid="file-link"
        onClick={(event) => event.preventDefault()}
        onContextMenu={(event) => {
          event.preventDefault();
          showFileLinkMenu(FILE_LINK_PATH, event.clientX, event.clientY, 42);
        }}
      >
        src/app/main.ts:42
      </a>
    </p>
    <FileLinkMenu />
    <ToastHost />
  </div>
));

conversation.registerView("workspacePermission", (props) => {
  const [notice, setNotice] = createSignal<WorkspacePermissionNotice | null>(props.notice as WorkspacePermissionNotice);
  const store = {
    permissionNotice: notice,
    clearPermissionNotice: () => setNotice(null),
    switchWorkspace: async () => {},
  };
  return (
    <div class="min-h-screen bg-canvas p-6 text-fg">
      <p class="text-sm text-muted">工作区 /Users/u/Documents/项目</p>
      <WorkspacePermissionDialog store={store} platform={props.platform as WindowPlatform | undefined} />
      <ToastHost />
    </div>
  );
});
