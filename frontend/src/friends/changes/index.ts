// The window's one change feed over the friends bridge, bound to the signed-in owner.
import { friendOwnerId, onOwnerChange, ownerGeneration } from "../../foundation/engine/owner";
import { friendChat } from "../bridge/entryPoints";
import { createFriendChangeFeed, type FriendChangeErrorListener, type FriendChangeListener } from "./changeFeed";

export {
  createFriendChangeFeed,
  friendChangesBackoffMs,
  FRIEND_CHANGES_MIN_INTERVAL_MS,
  type FeedOwner,
  type FeedTimers,
  type FriendChangeErrorListener,
  type FriendChangeFeed,
  type FriendChangeListener,
} from "./changeFeed";

const windowFeed = createFriendChangeFeed({
  poll: (revision, signal) => friendChat("changes", { revision }, signal),
  owner: { signedIn: () => friendOwnerId() !== null, revision: ownerGeneration, onChange: onOwnerChange },
  timers: { now: () => Date.now(), setTimer: (fn, ms) => setTimeout(fn, ms), clearTimer: (handle) => clearTimeout(handle as number) },
});

/** Calls `listener` whenever friends data changed on the daemon; answers the unsubscribe function. */
export function subscribeFriendChanges(listener: FriendChangeListener, onError?: FriendChangeErrorListener): () => void {
  return windowFeed.subscribe(listener, onError);
}
