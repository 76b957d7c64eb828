// The about section's update controls; both show only inside the desktop shell.
import { createSignal, Show, type JSX } from "solid-js";
import { isDesktopRuntime } from "../../foundation/bridge";
import { Button } from "../../foundation/ui";
import { requestUpdateCheck, requestUpdateDownload } from "./updateClient";
import { autoDownloadEnabled, setAutoDownloadEnabled, updateBusy } from "./updateStore";

export function CheckForUpdatesButton(): JSX.Element {
  return (
    <Show when={isDesktopRuntime()}>
      <Button variant="secondary" disabled={updateBusy()} onClick={() => requestUpdateCheck()}>
        检查更新
      </Button>
    </Show>
  );
}

export function AutoDownloadUpdatesCheckbox(): JSX.Element {
  const [on, setOn] = createSignal(autoDownloadEnabled());
  const change = (checked: boolean) => {
    setAutoDownloadEnabled(checked);
    setOn(checked);
    if (checked) requestUpdateDownload();
  };
  return (
    <Show when={isDesktopRuntime()}>
      <label class="inline-flex items-center gap-2 text-sm text-fg">
        <input type="checkbox" checked={on()} onChange={(event) => change(event.currentTarget.checked)} />
        自动下载更新
      </label>
    </Show>
  );
}
