// The card conversation with one peer, opened from a card link or a card conversation row.
import type { JSX } from "solid-js";

export function LegacyCardConversation(props: { peerId: string; openApp(appId: string): Promise<void> }): JSX.Element {
  return <div data-legacy-card-conversation={props.peerId} />;
}
