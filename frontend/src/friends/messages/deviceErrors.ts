// The messages page's sentence for a failed device or recovery request, by the bridge's code.
import { FriendBridgeError } from "../protocol/errors";

const BY_CODE: Record<string, string> = {};
const map = (key: string, ...codes: string[]) => codes.forEach((code) => (BY_CODE[code] = key));
map("devicesUnavailable", "friend_devices_unavailable");
map("deviceRecoveryRequired", "friend_device_recovery_required", "friend_key_recovery_required", "friend_key_anchor_mismatch", "friend_key_anchor_invalid", "friend_vault_corrupt", "friend_identity_recovery_required");
map("deviceRealmConfiguration", "friend_realm_not_configured", "friend_realm_configuration_invalid", "friend_realm_configuration_conflict");
map("registeredFirst", "friend_key_not_initialized");
map("deviceKeyStorageInvalid", "friend_key_storage_invalid", "friend_key_storage_unavailable");
map("deviceKeyScopeMismatch", "friend_key_scope_mismatch");
map("deviceVaultUnavailable", "friend_vault_unavailable");
map("deviceVaultWriteFailed", "friend_vault_write_failed", "friend_vault_delete_failed");
map("deviceKeyBusy", "friend_key_store_busy");
map("deviceTrustBusy", "friend_trust_busy");
map("deviceChallengeLimit", "friend_device_challenge_limit");
map("deviceChallengeExpired", "challenge_expired");
map("deviceClockSkew", "challenge_clock_skew", "friend_sync_timestamp_skew");
map("deviceProtocolInvalid", "invalid_friend_protocol", "invalid_response");
map("deviceRecoveryInvalid", "friend_recovery_invalid", "friend_recovery_pending_invalid");
map("deviceRecoveryExpired", "friend_recovery_not_found", "friend_recovery_expired");
map("deviceRecoveryConflict", "friend_recovery_completion_unknown", "friend_recovery_conflict");
map("deviceRecoveryRelogin", "friend_recovery_relogin_required");
map("deviceRecoveryServerUpgrade", "friend_recovery_server_upgrade_required");
map("deviceTransportUnavailable", "friend_transport_unavailable");
map("deviceTransportUntrusted", "friend_transport_untrusted", "account_transport_untrusted");
map("deviceLimitReached", "friend_identity_device_limit", "device_limit_exceeded");
map("deviceServiceUnavailable", "service_unavailable", "friend_authority_unavailable");
map("deviceRecoveryAuthFailed", "auth_failed");
map("deviceRecoveryCodeMismatch", "code_mismatch");
map("deviceRecoveryCodeExpired", "code_expired");
map("deviceRecoveryPhoneRequired", "friend_phone_required");
map("deviceRecoveryPhoneChanged", "friend_phone_changed");
map("deviceRecoverySmsUnavailable", "friend_sms_unavailable");
map("deviceRecoveryCodeFrequent", "code_send_too_frequent");
map("deviceRecoveryCodeDailyLimit", "code_daily_limit");
map("deviceRecoveryAccountLocked", "account_locked");
map("deviceRecoveryStaleOwner", "stale_owner_context");
map("enterpriseAccountRestricted", "enterprise_account_restricted");
map("login", "not_logged_in");

/** The messages-page text key for a device or recovery failure. */
export function deviceErrorTextKey(error: unknown): string {
  if (!(error instanceof FriendBridgeError)) return "error";
  return (Object.hasOwn(BY_CODE, error.code) ? BY_CODE[error.code] : undefined) ?? (error.status === 404 ? "devicesUnavailable" : "error");
}
