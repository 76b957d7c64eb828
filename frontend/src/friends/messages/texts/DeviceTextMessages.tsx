// Plain text messages between shared devices, for one friend or for all.
import type { JSX } from "solid-js";

export function DeviceTextMessages(props: { peerId: string | null }): JSX.Element {
  return <div data-messages-tab-body="messages" data-peer={props.peerId ?? ""} />;
}
