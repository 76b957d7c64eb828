// The own devices tab: this account's registered devices (register this one, revoke any), and
// below them the identity recovery wizard.
import { createSignal, For, onMount, Show, type JSX } from "solid-js";
import { currentLanguage } from "../../../foundation/i18n";
import { Button } from "../../../foundation/ui/Button";
import { ConfirmDialog } from "../../../foundation/ui/ConfirmDialog";
import { friendCommand } from "../../bridge/entryPoints";
import { itemsOf } from "../../workspace/records";
import { deviceErrorTextKey } from "../deviceErrors";
import { messagesPageText, type MessagesPageTextKey } from "../messagesPageTexts";
import { messagesPageDate } from "../pageDate";
import { reloadOnOwnerSwitch } from "../ownerSwitch";
import { RecoveryWizard } from "./RecoveryWizard";

interface OwnDevice {
  deviceId: string;
  name?: string;
  revoked?: boolean;
  keyId?: string;
  createdAt?: string | number;
  lastSeenAt?: string | number;
}

export function OwnDevicesTab(): JSX.Element {
  const [devices, setDevices] = createSignal<OwnDevice[]>([]);
  const [loaded, setLoaded] = createSignal(false);
  const [error, setError] = createSignal<MessagesPageTextKey | null>(null);
  const [busy, setBusy] = createSignal(false);
  const [confirming, setConfirming] = createSignal<OwnDevice | null>(null);

  async function reload(): Promise<boolean> {
    try {
      const answer = await friendCommand("devices.list");
      setDevices(itemsOf<OwnDevice>(answer).filter((device) => typeof device.deviceId === "string"));
      setError(null);
      return true;
    } catch (failure) {
      setError(deviceErrorTextKey(failure) as MessagesPageTextKey);
      return false;
    } finally {
      setLoaded(true);
    }
  }

  async function run(operation: "devices.register" | "devices.revoke", params: { device?: string }) {
    setBusy(true);
    try {
      await friendCommand(operation, params);
      await reload();
    } catch (failure) {
      setError(deviceErrorTextKey(failure) as MessagesPageTextKey);
    } finally {
      setBusy(false);
    }
  }

  onMount(() => void reload());
  reloadOnOwnerSwitch(() => {
    setDevices([]);
    setConfirming(null);
    void reload();
  });
  const date = (value: unknown) => messagesPageDate(value, currentLanguage());

  return (
    <section class="flex max-w-2xl flex-col gap-3" data-messages-own-devices>
      <div class="flex items-center gap-2">
        <p class="flex-1 text-xs text-muted">{messagesPageText("deviceEnrollmentHint")}</p>
        <Button variant="primary" disabled={busy()} onClick={() => void run("devices.register", {})} data-register-device>
          {messagesPageText("registerDevice")}
        </Button>
      </div>
      <Show when={error()}>
        {(key) => (
          <p class="text-xs text-danger" role="alert" data-device-error={key()}>
            {messagesPageText(key())}
          </p>
        )}
      </Show>
      <Show when={devices().length > 0} fallback={<p class="py-6 text-center text-xs text-muted">{messagesPageText(loaded() ? "noDevices" : "loading")}</p>}>
        <ul class="flex flex-col divide-y divide-panel-3 rounded-lg ring-1 ring-panel-3">
          <For each={devices()}>
            {(device) => (
              <li class="flex items-center gap-3 px-3 py-2" data-own-device={device.deviceId}>
                <div class="min-w-0 flex-1">
                  <p class="truncate text-sm font-medium">{device.name || device.deviceId}</p>
                  <p class={`text-xs ${device.revoked ? "text-danger" : "text-muted"}`}>{messagesPageText(device.revoked ? "deviceRevoked" : "registeredPrivate")}</p>
                  <Show when={device.keyId}>
                    <p class="truncate font-mono text-xs text-muted">{messagesPageText("deviceKeyFingerprint", { key: device.keyId })}</p>
                  </Show>
                  <p class="text-xs text-muted">
                    {date(device.createdAt)}
                    <Show when={date(device.lastSeenAt)}>{(seen) => <> · {messagesPageText("lastSeenAt", { date: seen() })}</>}</Show>
                  </p>
                </div>
                <Show when={!device.revoked}>
                  <Button variant="ghost" disabled={busy()} onClick={() => setConfirming(device)}>
                    {messagesPageText("revokeDevice")}
                  </Button>
                </Show>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <RecoveryWizard reloadDevices={reload} />
      <Show when={confirming()}>
        {(device) => (
          <ConfirmDialog
            title={messagesPageText("revokeDevice")}
            message={messagesPageText("revokeDeviceConfirm")}
            confirmLabel={messagesPageText("revokeDevice")}
            onConfirm={() => void run("devices.revoke", { device: device().deviceId })}
            onClose={() => setConfirming(null)}
          />
        )}
      </Show>
    </section>
  );
}
