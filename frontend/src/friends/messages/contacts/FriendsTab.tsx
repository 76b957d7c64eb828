// The friends tab: the friends list with search.
import type { JSX } from "solid-js";

export function FriendsTab(props: { openPeer(peerId: string): void }): JSX.Element {
  void props;
  return <div data-messages-tab-body="friends" />;
}
