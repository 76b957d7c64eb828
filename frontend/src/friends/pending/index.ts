// Pending friend sends: the queue, its rows and its encrypted store. The notice with the retry
// and the deletion of unreadable records is "./PendingRestoreNotice" (a view, kept out of here).
export { decodeBase64Url, encodeBase64Url } from "./base64url";
export { PENDING_AAD_LABEL, importPendingKey, openPendingEnvelope, sealPendingSend, type PendingKey } from "./pendingCrypto";
export {
  PENDING_DATABASE,
  PENDING_SCOPE_MAX_BYTES,
  PENDING_SCOPE_MAX_RECORDS,
  listPendingEnvelopes,
  putPendingEnvelope,
  readPendingUsage,
  removePendingEnvelope,
} from "./pendingDatabase";
export {
  newConversationTarget,
  validatePendingEnvelope,
  validatePendingKeyRecord,
  validatePendingSend,
  validateReceptionTarget,
  type PendingEnvelope,
  type PendingFile,
  type PendingKeyRecord,
  type PendingKind,
  type PendingSend,
  type ReceptionTarget,
} from "./pendingRecord";
export { isPendingPersistenceOn, pendingStorageScope } from "./pendingStorage";
export {
  configurePendingStorage,
  discardUnreadablePendingSends,
  pendingStorageError,
  restoreFriendSends,
  setPendingStorageError,
  type PendingStorageErrorKey,
} from "./restore";
export {
  FRIEND_OUTBOX_LIMIT,
  FriendSendQueue,
  friendSendQueue,
  localFriendSends,
  setLocalFriendSends,
  type PendingPhase,
  type PendingRow,
  type StagedSend,
} from "./sendQueue";
