// The card conversations tab: friend requests, then one row per card conversation.
import type { JSX } from "solid-js";

export function CardConversationsTab(props: { openLegacy(peerId: string): void }): JSX.Element {
  void props;
  return <div data-messages-tab-body="history" />;
}
