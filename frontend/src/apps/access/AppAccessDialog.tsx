// The modal around the access panel, opened from an app's menu by its author; every change reads
// the app's grant list again for the private-app tooltips.
import type { JSX } from "solid-js";
import { ModalDialog } from "../../foundation/ui";
import { AppAccessPanel } from "./AppAccessPanel";
import { refreshAppGrants } from "./grantCache";

export function AppAccessDialog(props: { appId: string; appName: string; onClose: () => void }): JSX.Element {
  return (
    <ModalDialog label={`应用权限管理 — ${props.appName}`} onClose={props.onClose} widthClass="w-[440px] max-w-[calc(100vw-32px)]">
      <div class="flex items-center justify-between gap-2">
        <h2 class="text-base font-semibold">{`🔒 应用权限管理 — ${props.appName}`}</h2>
        <button type="button" class="rounded px-2 text-lg text-muted hover:text-fg" aria-label="关闭" onClick={() => props.onClose()}>
          ×
        </button>
      </div>
      <AppAccessPanel appId={props.appId} onChanged={() => void refreshAppGrants(props.appId)} />
    </ModalDialog>
  );
}
