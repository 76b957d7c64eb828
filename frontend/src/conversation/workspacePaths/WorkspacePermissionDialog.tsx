// Shown while the workspace store holds a permission notice: the operating system's privacy
// protection blocked the current workspace folder.
import FolderLock from "lucide-solid/icons/folder-lock";
import { createSignal, Show, type JSX } from "solid-js";
import { openUrlWithFallback } from "../../foundation/bridge";
import { detectPlatform, type WindowPlatform } from "../../foundation/chrome/platform";
import { translate } from "../../foundation/i18n/translate";
import { Button } from "../../foundation/ui/Button";
import { ModalDialog } from "../../foundation/ui/ModalDialog";
import { showToast } from "../../foundation/ui/toast";
import { workspaceStoreSeam, type WorkspaceStateView } from "../seams/workspaceSeams";

export const FULL_DISK_ACCESS_SETTINGS = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

/** What the dialog needs of the workspace store. */
export type WorkspacePermissionStore = Pick<WorkspaceStateView, "permissionNotice" | "clearPermissionNotice" | "switchWorkspace">;

export interface WorkspacePermissionDialogProps {
  /** The workspace store; the sessions list's by default. */
  store?: WorkspacePermissionStore;
  /** The host platform; the settings address exists on macOS only. */
  platform?: WindowPlatform;
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function WorkspacePermissionDialog(props: WorkspacePermissionDialogProps): JSX.Element {
  const [relocating, setRelocating] = createSignal(false);
  const store = (): WorkspacePermissionStore => props.store ?? workspaceStoreSeam.get();
  const onMac = () => (props.platform ?? detectPlatform()) === "macos";

  const relocate = async (path: string) => {
    if (relocating()) return;
    setRelocating(true);
    try {
      await store().switchWorkspace(path);
      store().clearPermissionNotice();
      showToast(translate("workspace.switched"), "success");
    } catch (error) {
      showToast(`${translate("workspace.permission.relocateFailed")}：${errorMessage(error)}`, "error");
    } finally {
      setRelocating(false);
    }
  };

  return (
    <Show when={store().permissionNotice()}>
      {(notice) => (
        <ModalDialog
          role="alertdialog"
          label={translate("workspace.permission.title")}
          widthClass="w-[min(480px,calc(100vw-32px))]"
          overlayClass="backdrop-blur-sm"
          onClose={() => store().clearPermissionNotice()}
        >
          <div class="flex items-start gap-3" data-testid="workspace-permission-dialog">
            <FolderLock class="mt-0.5 h-5 w-5 shrink-0 text-accent" aria-hidden="true" />
            <div class="flex flex-col gap-2">
              <h2 class="text-sm font-medium">{translate("workspace.permission.title")}</h2>
              <p class="text-xs leading-relaxed text-muted">{translate("workspace.permission.body")}</p>
            </div>
          </div>
          <div class="flex flex-wrap justify-end gap-2">
            <Button variant="ghost" onClick={() => store().clearPermissionNotice()}>
              {translate("workspace.permission.dismiss")}
            </Button>
            <Show when={notice().relocatePath}>
              {(path) => (
                <Button variant="secondary" disabled={relocating()} onClick={() => void relocate(path())}>
                  {translate("workspace.permission.relocate")}
                </Button>
              )}
            </Show>
            {/* The address is macOS's own: elsewhere the shell refuses it and the button could only fail. */}
            <Show when={onMac()}>
              <Button variant="primary" onClick={() => void openUrlWithFallback(FULL_DISK_ACCESS_SETTINGS)}>
                {translate("workspace.permission.openSettings")}
              </Button>
            </Show>
          </div>
        </ModalDialog>
      )}
    </Show>
  );
}
