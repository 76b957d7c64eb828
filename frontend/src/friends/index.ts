// What the friends area offers the rest of the app: the change feed, the unread counter and the
// reception status of sessions run for friends, the friends directory of "@" mentions and the
// loader of the friends pane (the workspace itself loads lazily). The pending-send queue is its own entry
// ("./pending"), loaded when first needed.
export { subscribeFriendChanges, type FriendChangeErrorListener, type FriendChangeListener } from "./changes";
export { friendDirectory } from "./directory";
export { FriendsPane } from "./pane/FriendsPane";
export { requestFriendPeer } from "./workspace/uiState";
export { ReceptionStatus } from "./reception/ReceptionStatus";
export {
  acquireFriendUnreadCounter,
  friendUnreadCount,
  refreshFriendUnreadCount,
  setFriendUnreadCount,
  useFriendUnreadCounter,
} from "./unread/unreadCounter";
export { friendFileSeam, type FriendFileServices } from "./seams";
