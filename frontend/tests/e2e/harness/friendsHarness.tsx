// Friends views for browser tests: the notice for pending sends that cannot be restored, the
// friends pane, and a thread's bubbles for the benchmark.
import { createSignal, For } from "solid-js";
import { MessageBubble } from "../../../src/friends/pane/MessageBubble";
import "../../../src/friends/pane/friendsWorkspace.css";
import type { FriendsController } from "../../../src/friends/workspace/friendsController";
import { joinHistoryPage, readHistoryPage, type HeldHistory } from "../../../src/friends/workspace/historyPaging";
import { messageDelivery } from "../../../src/friends/workspace/presentation";
import { friendMessageAnchor } from "../../../src/friends/workspace/readingPosition";
import type { FriendMessage } from "../../../src/friends/workspace/records";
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

// A thread's bubbles as the workspace draws them, fed by the workspace's own page reading and
// joining (so a refreshed page keeps unchanged messages' identity); the benchmark renders a long
// thread with it and then a local refresh that changed one message.
conversation.registerView("friendsBubbles", () => {
  const [messages, setMessages] = createSignal<readonly FriendMessage[]>([]);
  let held: HeldHistory = { messages: [], before: null, after: null, awayFromLatest: false };
  const take = (answer: unknown, first: boolean) => {
    held = joinHistoryPage(held, readHistoryPage(answer), { mode: "refresh", first, forced: false, atBottom: true });
    setMessages(held.messages);
  };
  (window as unknown as { __friendsBubbles: unknown }).__friendsBubbles = { take };
  const controller = {
    account: () => "10001",
    ownDevices: () => [],
    devices: () => ({}),
    deviceLabel: () => "设备",
    personName: () => "阿明",
    messageDelivery: (message: FriendMessage) => messageDelivery(message),
    friendMessageAnchor: (message: FriendMessage) => friendMessageAnchor(message),
    quoteReply: () => undefined,
    requestStatus: async () => undefined,
    refreshLocal: async () => undefined,
  } as unknown as FriendsController;
  return (
    <div class="h-screen overflow-y-auto bg-canvas text-fg" style={{ width: "800px" }}>
      <ol class="fc-history-list">
        <For each={messages()}>{(message) => <MessageBubble controller={controller} message={message} />}</For>
      </ol>
    </div>
  );
});
