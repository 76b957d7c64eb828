// Every daemon error code, known or not, ends in one of the workspace texts. The rules are tried
// in order: exact codes first where a broader rule below would also match.
import type { FriendTextKey } from "./workspaceTexts";

type CodeTest = (code: string) => boolean;

const exactly = (...codes: string[]): CodeTest => (code) => codes.includes(code);
const containing = (...parts: string[]): CodeTest => (code) => parts.some((part) => code.includes(part));

export const friendErrorTextRules: ReadonlyArray<readonly [CodeTest, FriendTextKey]> = Object.freeze([
  [exactly("friend_agent_identity_restricted"), "agentIdentityRestricted"],
  [exactly("friend_session_deleted"), "sessionDeleted"],
  [exactly("friend_session_user_stopped", "friend_remote_user_stopped"), "sessionUserStopped"],
  [exactly("friend_session_busy"), "sessionBusyQueued"],
  [exactly("friend_message_too_large"), "messageTooLong"],
  [exactly("local_auth_required"), "localClientRequired"],
  [exactly("invalid_conversation_route", "unsupported_conversation_route", "friend_routing_required"), "routeInvalid"],
  [exactly("friend_source_required", "friend_source_session_missing", "friend_source_conflict", "friend_reply_context_mismatch"), "sourceMissing"],
  [exactly("friend_target_session_missing"), "targetMissing"],
  [exactly("friend_session_not_authorized", "friend_session_workspace_mismatch", "friend_session_configuration_conflict"), "routeDenied"],
  [exactly("not_logged_in", "owner_login_required"), "accountRequired"],
  [exactly("account_login_invalid"), "accountLoginInvalid"],
  [exactly("friend_recovery_relogin_required"), "recoveryRelogin"],
  [exactly("friend_recovery_server_upgrade_required"), "recoveryServerUpgradeRequired"],
  [exactly("friend_service_auth_rejected"), "friendServiceAuthRejected"],
  [exactly("friend_execution_catalog_unavailable", "execution_catalog_expired"), "executionUnavailable"],
  [exactly("execution_catalog_changed", "friend_execution_catalog_conflict", "invalid_execution_selection", "execution_catalog_required"), "executionChanged"],
  [exactly("friend_workspace_not_shared", "friend_workspace_ambiguous", "invalid_workspace_reference"), "workspaceUnavailable"],
  [exactly("friend_model_unavailable", "friend_thinking_unsupported"), "modelUnavailable"],
  [exactly("auth_failed"), "authFailed"],
  [exactly("account_locked"), "accountLocked"],
  [exactly("invalid_code"), "invalidCode"],
  [exactly("code_mismatch"), "codeMismatch"],
  [exactly("code_expired"), "codeExpired"],
  [exactly("code_send_too_frequent"), "codeTooFrequent"],
  [exactly("code_daily_limit"), "codeDailyLimit"],
  [exactly("friend_human_required"), "humanCheckRequired"],
  [exactly("friend_sms_unavailable"), "smsUnavailable"],
  [exactly("friend_phone_required"), "phoneRequired"],
  [exactly("friend_phone_changed"), "phoneChanged"],
  [exactly("enterprise_account_restricted"), "enterpriseAccountRestricted"],
  [(code) => code.startsWith("friend_realm_"), "identityRealmConfiguration"],
  [exactly("friend_key_store_busy"), "identityBusy"],
  [exactly("friend_devices_unavailable"), "devicesUnavailable"],
  [exactly("friend_vault_unavailable"), "vaultUnavailable"],
  [exactly("friend_vault_write_failed", "friend_vault_delete_failed"), "vaultWriteFailed"],
  [exactly("friend_vault_corrupt", "friend_key_anchor_invalid"), "vaultCorrupt"],
  [exactly("friend_key_storage_invalid", "friend_key_storage_unavailable"), "keyStorageInvalid"],
  [exactly("friend_key_not_initialized"), "keyNotInitialized"],
  [exactly("friend_key_scope_mismatch"), "keyScopeMismatch"],
  [exactly("friend_trust_busy"), "trustBusy"],
  [exactly("friend_recovery_conflict"), "recoveryConflict"],
  [exactly("friend_recovery_not_found", "friend_recovery_expired", "friend_recovery_invalid"), "recoveryNotFound"],
  [exactly("friend_recovery_pending_invalid", "friend_recovery_completion_unknown"), "recoveryPendingInvalid"],
  [exactly("stale_owner_context"), "staleOwner"],
  [exactly("friend_transport_unavailable", "friend_engine_unavailable", "friend_control_unavailable", "friend_control_closed", "friend_direct_unavailable"), "transportUnavailable"],
  [exactly("friend_transport_untrusted", "account_transport_untrusted"), "transportUntrusted"],
  [exactly("invalid_response", "invalid_friend_protocol"), "protocolInvalid"],
  [exactly("friend_identity_device_limit", "device_limit_exceeded"), "deviceLimitReached"],
  [exactly("friend_certificate_expired", "certificate_expired"), "certificateExpired"],
  [exactly("challenge_clock_skew", "challenge_expired", "friend_sync_timestamp_skew"), "clockSkew"],
  [exactly("service_unavailable", "friend_authority_unavailable"), "serviceUnavailable"],
  [exactly("friend_device_name_invalid"), "deviceNameInvalid"],
  [exactly("friend_device_name_conflict"), "deviceNameConflict"],
  [exactly("friend_identity_not_ready"), "notReady"],
  [exactly("friend_device_certification_required"), "certificateRequired"],
  [containing("identity_changed", "recovery_required", "anchor_mismatch"), "identityChanged"],
  [containing("invite_invalid", "invite_legacy_gone"), "addLinkInvalid"],
  [exactly("friend_message_rate_limited"), "rate"],
  [containing("mailbox_full", "outbox_full", "storage_", "history_invalid", "trust_invalid"), "storageError"],
  [containing("share_not_confirmed", "permission_changed", "friend_device_unavailable", "friend_target_unavailable"), "shareUnavailable"],
  [() => true, "error"],
]);

/** The text key for an error's `code`; an error without a code gives `error`. */
export function friendErrorTextKey(error: unknown): FriendTextKey {
  const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : undefined;
  if (typeof code !== "string" || code === "") return "error";
  return friendErrorTextRules.find(([matches]) => matches(code))![1];
}
