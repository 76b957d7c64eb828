// Asks the user before an app on show may use the microphone, camera, screen, device list or
// clipboard, naming the app. Requests wait in turn; Escape or closing the dialog denies.
import { createSignal, Show, type JSX } from "solid-js";
import type { PermissionKind } from "../../foundation/bridge";
import { translate, type MessageKey } from "../../foundation/i18n";
import { Button, ModalDialog } from "../../foundation/ui";
import { framePool } from "../frames/framePool";

interface Pending {
  kind: PermissionKind;
  requester: string;
  settle(granted: boolean): void;
}

const DEVICE_KEYS: Record<PermissionKind, MessageKey> = {
  microphone: "apps.permission.microphone",
  camera: "apps.permission.camera",
  "camera-microphone": "apps.permission.cameraMicrophone",
  display: "apps.permission.display",
  "device-info": "apps.permission.deviceInfo",
  clipboard: "apps.permission.clipboard",
};

const [queue, setQueue] = createSignal<Pending[]>([]);

/** The window's asker: who is on show asks for `kind`. */
export function askForDockedApp(kind: PermissionKind): Promise<boolean> {
  const names = framePool().dockedAppNames();
  const requester = names.length > 0 ? names.join("、") : translate("apps.permission.unknownRequester");
  return new Promise((resolve) => setQueue((current) => [...current, { kind, requester, settle: resolve }]));
}

function settleFirst(granted: boolean): void {
  const [first, ...rest] = queue();
  if (!first) return;
  setQueue(rest);
  first.settle(granted);
}

export function PermissionPrompt(): JSX.Element {
  return (
    <Show when={queue()[0]}>
      {(request) => {
        const device = () => translate(DEVICE_KEYS[request().kind]);
        const title = () => translate("apps.permission.title", { device: device() });
        return (
          <ModalDialog label={title()} onClose={() => settleFirst(false)} role="alertdialog">
            <div class="flex flex-col gap-3 text-sm" data-testid="permission-prompt" data-kind={request().kind}>
              <h2 class="text-base font-semibold">{title()}</h2>
              <p class="text-xs leading-relaxed text-muted">{translate("apps.permission.message", { app: request().requester, device: device() })}</p>
              <div class="flex justify-end gap-2">
                <Button variant="ghost" onClick={() => settleFirst(false)}>
                  {translate("apps.permission.deny")}
                </Button>
                <Button variant="primary" onClick={() => settleFirst(true)}>
                  {translate("apps.permission.allow")}
                </Button>
              </div>
            </div>
          </ModalDialog>
        );
      }}
    </Show>
  );
}
