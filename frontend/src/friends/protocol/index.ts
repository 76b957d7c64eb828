export { canonicalJson, encodeCanonicalJson, type CanonicalJsonOptions } from "./canonicalJson";
export { friendCommandParams, isFriendOperation, type FriendCommandParam, type FriendOperation } from "./commandTable";
export { FriendBridgeError, FriendProtocolError } from "./errors";
export {
  emptyExecutionSelection,
  validateExecutionCatalog,
  validateExecutionSelection,
  type ExecutionCatalog,
  type ExecutionModel,
  type ExecutionSelection,
  type ExecutionWorkspace,
} from "./executionCatalog";
export {
  INVITE_LINK_PREFIX,
  THINKING_LEVELS,
  isAccountId,
  isConversationId,
  isDigest,
  isEventCursor,
  isIdentifier,
  isInviteLink,
  isInviteToken,
  isMobileNumber,
  isPlainRecord,
  isThinkingLevel,
  isUuid,
  utf8ByteLength,
  type ThinkingLevel,
} from "./grammars";
export { requireDigest, requireExactFields, requireIdentifier, requireIntegerInRange } from "./records";
export * from "./sizes";
export { validateFriendCommand, type FriendCommandEnvelope, type FriendParamValue } from "./validateCommand";
