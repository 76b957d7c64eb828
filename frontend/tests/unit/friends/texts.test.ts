import { describe, expect, it } from "vitest";
import {
  friendErrorTextKey,
  friendErrorTextRules,
  friendNotificationText,
  friendText,
  friendWorkspaceTexts,
  type FriendTextKey,
} from "../../../src/friends/texts";

const TABLE_ORDER = `
  phoneRequestSubmitted verifyCopied verifyOpenFailed verifyCopyFailed localSaving
  pendingRestoreFailed pendingNeedsReview localSending localAccepted localSendFailed networkLocal
  networkDirect networkConnecting networkFallback networkUnknown networkFallbackHint
  networkDirectHint networkLocalHint networkConnectingHint networkUnknownHint latestMessages
  replyMessage cancelReply messageTooLong openSession routeInvalid sourceMissing targetMissing
  routeDenied localClientRequired executionUnavailable executionChanged workspaceUnavailable
  modelUnavailable search add messages contacts me back allRead refresh close cancel confirm
  loading retry emoji empty noFriends noMessages noResults friend device personal
  viewPersonMessages viewDeviceMessages manageMyDevices switchIdentity sharedDevice send
  placeholder moreHistory moreFriends pending queued delivered readByPeer partial rejected expired
  retryMessage discardMessage contentExpired renameDevice deviceAlias deviceNameInvalid
  deviceNameConflict deviceRenamed local myDevices ownOnly share manageShare revokeShare
  sharedWith shareHint shareOtherMachine shareDuration sharePermanent shareMonth shareHalfYear
  shareUntil updateShare smsUnavailable phoneRequired phoneChanged revokedDevice
  enterpriseAccountRestricted verifyAgain shared revoked inviteHint invitation sendRequest
  copyInvite copied requestSent pendingRequest accept decline requestReceived accepted
  noLongerFriend shareChoose noSharedDevices missingReply shareFirst identityRealmConfiguration
  identityBusy error offline notReady identityChanged setupFailed certificateRequired
  devicesUnavailable vaultUnavailable vaultWriteFailed vaultCorrupt keyStorageInvalid
  keyNotInitialized keyScopeMismatch trustBusy recoveryConflict recoveryNotFound
  recoveryPendingInvalid staleOwner transportUnavailable transportUntrusted protocolInvalid
  deviceLimitReached certificateExpired clockSkew serviceUnavailable copyDiagnostics
  diagnosticsCopied diagnosticsCopyFailed rate storageError shareUnavailable addLinkInvalid
  accountRequired loadingDevices accountLoginInvalid friendServiceAuthRejected recoveryRelogin
  relogin recoveryServerUpgradeRequired confirmAddFriend ignoreRequest friendRequestTitle
  friendRequestSubtitle deviceSharedCardTitle deviceSharedCardDesc shareBackMyDevice
  shareBackMyDeviceHint confirmAndShareBack confirmReceiveOnly mutualShareDone alreadyMutualShared
  verifyMethodPassword verifyMethodSms verifyShareTitle verifyShareSubtitle accountPhoneLabel
  accountPhonePlaceholder accountPasswordLabel accountPasswordPlaceholder smsCodeLabel
  smsCodePlaceholder sendSmsCode resendAfter verifyAndShare showPassword hidePassword authFailed
  accountLocked invalidCode codeMismatch codeExpired codeTooFrequent codeDailyLimit
  humanCheckRequired codeSent localDeviceTag newSessionBtn continueSessionTag sessionUntitled
  openSharedDevice copyBtn copyInviteHint confirmPendingHint stepBack agentIdentityRestricted
  sessionDeleted sessionUserStopped sessionBusyQueued pinItem unpinItem cleanSession
  cleanDeviceSessions cleanSessionDone cleanDeviceSessionsDone requestDevice requestDeviceSent
  deviceRequestCardTitle deviceRequestCardSentTitle deviceRequestCardDesc
  deviceRequestSelectDevices deviceRequestOtherHint deviceRequestApproved deviceRequestDenied
  deviceRequestNoLocal rightPanelTitle rightPanelToggle rightPanelPin rightPanelUnpin
  rightPanelClose contextUsageLabel contextUsageHint deviceSessionsGroup personalChatsGroup
  noSessionsYet newSessionHint senderAgentBadge securityStepDevices securityStepVerify
  remarkPrompt deleteFriendMenu deleteFriendConfirm
`.split(/\s+/).filter(Boolean);

const placeholders = (text: string) => [...text.matchAll(/\{([a-z]+)\}/g)].map((m) => m[1]).sort();

describe("friends workspace texts", () => {
  it("hold the same keys in table order in both languages, none empty, with the same placeholders", () => {
    expect(TABLE_ORDER).toHaveLength(241);
    expect(Object.keys(friendWorkspaceTexts.zh)).toEqual(TABLE_ORDER);
    expect(Object.keys(friendWorkspaceTexts.en)).toEqual(TABLE_ORDER);
    for (const key of TABLE_ORDER as FriendTextKey[]) {
      const [zh, en] = [friendWorkspaceTexts.zh[key], friendWorkspaceTexts.en[key]];
      expect(zh.trim(), key).not.toBe("");
      expect(en.trim(), key).not.toBe("");
      expect(placeholders(en), key).toEqual(placeholders(zh));
      for (const name of placeholders(zh)) expect(["name", "device", "seconds", "limit", "date"]).toContain(name);
    }
  });

  it.each([
    ["zh-TW", "发送消息给 A…"],
    ["zh", "发送消息给 A…"],
    ["en-GB", "Message A…"],
    ["", "Message A…"],
  ])("picks the table for %j", (language, text) => {
    expect(friendText(language, "placeholder", { name: "A" })).toBe(text);
  });

  it("fills every occurrence of every placeholder", () => {
    expect(friendText("zh", "verifyShareSubtitle", { name: "小明", device: "书房电脑" })).toBe(
      "确认后，小明 将可以使用「书房电脑」发起 AI 会话与传输文件。",
    );
    expect(friendText("en", "resendAfter", { seconds: 42 })).toBe("Resend in 42s");
  });

  it("names notification kinds and falls back for unknown ones", () => {
    expect(friendNotificationText("zh-CN", "friend.request.accepted")).toBe("已成为好友，可以开始聊天了");
    expect(friendNotificationText("en", "friend.device.available")).toBe("Your friend shared a device with you");
    expect(friendNotificationText("en", "friend.party")).toBe("Friend information updated");
    expect(friendNotificationText("zh", "toString")).toBe("好友信息已更新");
  });
});

describe("friendErrorTextKey", () => {
  it("tries 62 rules, the last one catching everything", () => {
    expect(friendErrorTextRules).toHaveLength(62);
    expect(friendErrorTextRules.at(-1)![1]).toBe("error");
  });

  it.each([
    ["friend_realm_configuration_conflict", "identityRealmConfiguration"],
    ["friend_outbox_full", "storageError"],
    ["friend_pending_storage_invalid", "storageError"],
    ["friend_key_store_busy", "identityBusy"],
    ["friend_key_storage_invalid", "keyStorageInvalid"],
    ["friend_device_unavailable", "shareUnavailable"],
    ["friend_devices_unavailable", "devicesUnavailable"],
    ["friend_invite_legacy_gone", "addLinkInvalid"],
    ["friend_invite_invalid_token", "addLinkInvalid"],
    ["friend_invite_expired", "error"],
    ["friend_remote_user_stopped", "sessionUserStopped"],
    ["friend_peer_identity_changed", "identityChanged"],
    ["friend_message_rate_limited", "rate"],
    ["friend_share_not_confirmed", "shareUnavailable"],
    ["execution_catalog_expired", "executionUnavailable"],
    ["stale_owner_context", "staleOwner"],
    ["something_new", "error"],
  ])("maps %s to %s", (code, key) => {
    expect(friendErrorTextKey({ code })).toBe(key);
  });

  it.each([[undefined], [null], [new Error("boom")], [{ code: 404 }], [{ code: "" }], ["friend_session_busy"]])(
    "gives error without a code (%j)",
    (error) => {
      expect(friendErrorTextKey(error)).toBe("error");
    },
  );
});
