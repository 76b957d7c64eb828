// Friends views for browser tests: the notice for pending sends that cannot be restored, and the
// friends pane.
import { createSignal } from "solid-js";
import { FriendsPane } from "../../../src/friends/pane/FriendsPane";
import { PendingRestoreNotice } from "../../../src/friends/pending/PendingRestoreNotice";
import { conversation } from "./conversationHarness";

conversation.registerView("pendingRestoreNotice", () => (
  <div class="min-h-screen bg-canvas p-4 text-fg">
    <PendingRestoreNotice />
  </div>
));

// The friends pane with a peer the test hands over (window.__friendsPanePeer(id)), 360 px wide
// unless the mount names a width.
conversation.registerView("friendsPane", (props: { width?: number }) => {
  const [peer, setPeer] = createSignal<string | null>(null);
  (window as unknown as { __friendsPanePeer(id: string | null): void }).__friendsPanePeer = setPeer;
  return (
    <div class="h-screen bg-canvas text-fg" style={{ width: `${props.width ?? 360}px` }}>
      <FriendsPane peer={peer} />
    </div>
  );
});
