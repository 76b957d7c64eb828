// What the friends area offers the rest of the app: the change feed, the unread counter and the
// reception status of sessions run for friends. The pending-send queue is its own entry
// ("./pending"), loaded when first needed.
export { subscribeFriendChanges, type FriendChangeErrorListener, type FriendChangeListener } from "./changes";
export { ReceptionStatus } from "./reception/ReceptionStatus";
export {
  acquireFriendUnreadCounter,
  friendUnreadCount,
  refreshFriendUnreadCount,
  setFriendUnreadCount,
  useFriendUnreadCounter,
} from "./unread/unreadCounter";
