// The own devices tab: this account's registered devices and the identity recovery wizard.
import type { JSX } from "solid-js";

export function OwnDevicesTab(): JSX.Element {
  return <div data-messages-tab-body="ownDevices" />;
}
