export { friendChat, friendCommand, friendRecovery, friendReception, type FriendCommandParams } from "./entryPoints";
export { FRIEND_REQUEST_FAILED, normalizeFriendErrorCode } from "./errorCode";
export {
  FRIEND_STREAM_LIMIT_BYTES,
  friendRequestPolicy,
  type FriendBridgeMethod,
  type FriendBridgeOperation,
  type FriendBridgeRequest,
  type FriendRequestPolicy,
} from "./policy";
export { FRIEND_JSON_DEFAULT_LIMIT, readBoundedJson, readBoundedStream } from "./readers";
export { FRIEND_BUSY_RETRY_DELAY_MS, FRIEND_OWNER_HEADER, friendBridgeRequest, ownerSnapshot, type OwnerSnapshot } from "./request";
