// Device sharing from the friends workspace: a friend's request for access (both sides), the
// verified share ceremony run by the daemon (password or SMS code, with a human check when the
// daemon asks), share-back on an incoming share, revoking and renaming. Part of the controller.
//
// The account password and the SMS code live only in this module's signals and go only into the
// `finish` body: they are cleared when a ceremony starts, ends, is cancelled or closed, and on an
// account switch, and never reach a notice, an error line or the diagnostics.
import { batch, createMemo, createSignal } from "solid-js";
import { friendChat, normalizeFriendErrorCode } from "../bridge";
import { friendSendQueue, type StagedSend } from "../pending";
import { isMobileNumber, isPlainRecord } from "../protocol";
import { friendErrorTextKey, friendText, type FriendTextKey } from "../texts";
import { timeOf, type Friend, type FriendDevice, type FriendMessage } from "../workspace/records";
import { sendPayload } from "../workspace/sendPayload";
import { friendsUi, setFriendsUi } from "../workspace/uiState";
import type { HumanCheckPurpose } from "./humanCheck";
import {
  normalizeDeviceName,
  readShareRequest,
  readShareResult,
  resendSeconds,
  shareExpiry,
  writeShareRequest,
  writeShareResult,
  type ShareDuration,
  type ShareResult,
} from "./shareMessages";

const SMS_CODE = /^[0-9]{6}$/;
const RECEPTION = { capability: "agent.session" } as const;

export interface SelectedShareDevice {
  deviceId: string;
  name: string;
  local: boolean;
}

export interface ClientShare {
  id: string;
  ceremonyId: string;
  peerId: string;
  peerName: string;
  deviceName: string;
  selectedDevices: SelectedShareDevice[];
  requestCardId: string | null;
  phoneMasked: string;
  expiresAt: string | number | null;
  duration: ShareDuration;
}

export interface ShareDialogState {
  deviceId: string;
  peerId: string | null;
  step: "devices" | "verify";
  requestCardId: string | null;
}

export interface SharingDeps {
  epoch(): number;
  alive(at: number): boolean;
  account(): string | null;
  ready(): boolean;
  language(): string;
  friends(): readonly Friend[];
  ownDevices(): readonly FriendDevice[];
  devices(): Readonly<Record<string, readonly FriendDevice[]>>;
  messages(): readonly FriendMessage[];
  profilePhone(): string | null;
  attachmentsEnabled(): boolean;
  attachmentLimit(): number;
  select(conversation: string): void;
  showNotice(key: FriendTextKey): void;
  setError(key: FriendTextKey | null): void;
  reportError(failure: unknown): void;
  refresh(force: boolean, prepareForce: boolean): Promise<void>;
  loadDevices(peer: string, force: boolean): Promise<void>;
  /** A staged send finished: refresh the thread and the list. */
  afterSend(): void;
  requestHumanProof(purpose: HumanCheckPurpose, target: string): Promise<string | null>;
  deviceLabel(device: FriendDevice | undefined): string;
  personName(peer: string): string;
}

const codeOf = (failure: unknown) => normalizeFriendErrorCode(failure);

export function createDeviceSharing(deps: SharingDeps) {
  const [dialog, setDialog] = createSignal<ShareDialogState | null>(null);
  const [ceremony, setCeremony] = createSignal<ClientShare | null>(null);
  const [duration, setDuration] = createSignal<ShareDuration>("permanent");
  const [method, setMethod] = createSignal<"password" | "sms">("password");
  const [phone, setPhone] = createSignal("");
  const [password, setPassword] = createSignal("");
  const [passwordVisible, setPasswordVisible] = createSignal(false);
  const [code, setCode] = createSignal("");
  const [countdown, setCountdown] = createSignal(0);
  const [busy, setBusy] = createSignal(false);
  const [stepError, setStepError] = createSignal<FriendTextKey | null>(null);
  const [stepNotice, setStepNotice] = createSignal<FriendTextKey | null>(null);
  const [picker, setPicker] = createSignal<{ requestId: string; selected: string[] } | null>(null);
  const [shareBack, setShareBack] = createSignal<Record<string, boolean>>({});
  const [rename, setRename] = createSignal<{ deviceId: string; alias: string } | null>(null);
  let countdownTimer: ReturnType<typeof setInterval> | undefined;

  // ---- devices ----
  const activeOwnDevices = () => deps.ownDevices().filter((d) => !d.revoked);
  const localShareableDevice = () => deps.ownDevices().find((d) => d.local && d.canShare !== false && !d.revoked) ?? null;
  const stillValid = (validUntil: unknown) => validUntil === null || validUntil === undefined || timeOf(validUntil as string | number) > Date.now();
  const hasActiveShareToPeer = (peer: string) =>
    Boolean(localShareableDevice()?.shares?.some((s) => s.peer === peer && s.localConfirmed && !s.revoked && stillValid(s.validUntil)));
  const peerSharedDevice = (peer: string) => (deps.devices()[peer] ?? []).find((d) => !d.revoked && stillValid(d.validUntil)) ?? null;
  const isFriend = (peer: string) => deps.friends().some((f) => f.userId === peer);
  const localeOf = () => (deps.language().startsWith("zh") ? "zh-CN" : "en");
  const attachments = () => (deps.attachmentsEnabled() ? { attachments: { maxFileBytes: deps.attachmentLimit() } } : {});
  const selectedDevice = (device: FriendDevice): SelectedShareDevice => ({
    deviceId: device.deviceId,
    name: deps.deviceLabel(device),
    local: Boolean(device.local),
  });

  // ---- structured messages in the thread ----
  /** The answers seen in the open thread, by the request they answer. */
  const shareCardResults = createMemo(() => {
    const results: Record<string, ShareResult> = {};
    for (const message of deps.messages()) {
      const result = readShareResult(message.text);
      if (result) results[result.id] = result;
    }
    return results;
  });

  function stageText(conversation: string, text: string): StagedSend {
    const id = crypto.randomUUID();
    return friendSendQueue.stage({
      id,
      conversation,
      text,
      createdAt: Date.now(),
      files: [],
      payload: sendPayload({ id, conversation, text, files: [], reply: null, agentSession: false, target: null, selection: null }),
    });
  }

  /** Stages a structured message; a failure to stage or store it is reported. */
  function stageStructured(conversation: string, text: string): boolean {
    const at = deps.epoch();
    try {
      const staged = stageText(conversation, text);
      staged.saved.catch((failure: unknown) => {
        if (deps.alive(at)) deps.reportError(failure);
      });
      void staged.finished.then(() => {
        if (deps.alive(at)) deps.afterSend();
      });
      return true;
    } catch (failure) {
      deps.reportError(failure);
      return false;
    }
  }

  // ---- device requests ----
  function requestDeviceAccess(peer: string): void {
    if (!deps.ready() || !isFriend(peer)) return;
    const conversation = `person:${peer}`;
    deps.select(conversation);
    if (stageStructured(conversation, writeShareRequest({ id: crypto.randomUUID() }))) deps.showNotice("requestDeviceSent");
  }

  function openDeviceRequestPicker(requestId: string): void {
    const first = localShareableDevice() ?? activeOwnDevices()[0];
    setPicker({ requestId, selected: first ? [first.deviceId] : [] });
  }

  function toggleDeviceRequestDevice(requestId: string, deviceId: string): void {
    const current = picker();
    if (!current || current.requestId !== requestId) return;
    const selected = current.selected.includes(deviceId) ? current.selected.filter((id) => id !== deviceId) : [...current.selected, deviceId];
    setPicker({ requestId, selected });
  }

  function denyDeviceRequest(requestId: string, peer: string): void {
    setPicker(null);
    if (stageStructured(`person:${peer}`, writeShareResult(requestId, "denied"))) deps.showNotice("deviceRequestDenied");
  }

  function confirmDeviceRequestSelection(requestId: string, peer: string): void {
    const current = picker();
    const wanted = new Set(current?.requestId === requestId ? current.selected : []);
    const chosen = activeOwnDevices().filter((d) => wanted.has(d.deviceId));
    const signer = chosen.find((d) => d.local && d.canShare !== false) ?? localShareableDevice();
    if (!signer) {
      deps.setError("deviceRequestNoLocal");
      return;
    }
    openShareDialog(signer.deviceId, peer, requestId);
    void startClientShare(peer, chosen, requestId);
  }

  // ---- the share dialog and its ceremony ----
  function clearSecrets(): void {
    batch(() => {
      setPassword("");
      setCode("");
      setPasswordVisible(false);
    });
  }

  function stopCountdown(): void {
    clearInterval(countdownTimer);
    countdownTimer = undefined;
    setCountdown(0);
  }

  function startCountdown(seconds: number): void {
    stopCountdown();
    setCountdown(seconds);
    countdownTimer = setInterval(() => {
      const left = countdown() - 1;
      if (left <= 0) stopCountdown();
      else setCountdown(left);
    }, 1_000);
  }

  function endCeremony(): void {
    stopCountdown();
    clearSecrets();
    batch(() => {
      setCeremony(null);
      setStepError(null);
      setStepNotice(null);
      setBusy(false);
    });
  }

  function openShareDialog(deviceId: string, peer: string | null = null, requestCardId: string | null = null): void {
    endCeremony();
    batch(() => {
      setDuration("permanent");
      setMethod("password");
      setDialog({ deviceId, peerId: peer, step: requestCardId ? "verify" : "devices", requestCardId });
    });
  }

  /** The context menu's share: the local shareable device, else any own device that may share. */
  function shareWithFriend(peer: string): boolean {
    const device = localShareableDevice() ?? activeOwnDevices().find((d) => d.canShare !== false);
    if (!device) return false;
    openShareDialog(device.deviceId, peer);
    void startClientShare(peer);
    return true;
  }

  async function startClientShare(peer: string, devices?: readonly FriendDevice[], requestId: string | null = null): Promise<void> {
    if (busy()) return;
    const at = deps.epoch();
    const open = dialog();
    const dialogDevice = deps.ownDevices().find((d) => d.deviceId === open?.deviceId);
    endCeremony();
    batch(() => {
      setBusy(true);
      setMethod("password");
      const mobile = deps.profilePhone();
      setPhone(mobile && isMobileNumber(mobile) ? mobile : "");
      if (open) setDialog({ ...open, peerId: peer, step: "verify", requestCardId: requestId ?? open.requestCardId });
    });
    try {
      const answer = await friendChat("share/client/begin", {
        peer,
        duration: duration(),
        locale: localeOf(),
        reception: RECEPTION,
        ...attachments(),
      });
      if (!deps.alive(at)) return;
      const record = isPlainRecord(answer) ? answer : {};
      const text = (key: string) => (typeof record[key] === "string" ? (record[key] as string) : "");
      const chosen = devices?.length ? devices : dialogDevice ? [dialogDevice] : [];
      setCeremony({
        id: text("id"),
        ceremonyId: text("ceremonyId"),
        peerId: peer,
        peerName: text("peerName") || deps.personName(peer),
        deviceName: deps.deviceLabel(dialogDevice),
        selectedDevices: chosen.map(selectedDevice),
        requestCardId: requestId ?? dialog()?.requestCardId ?? null,
        phoneMasked: text("phoneMasked"),
        expiresAt: (record.expiresAt as string | number | undefined) ?? null,
        duration: duration(),
      });
    } catch (failure) {
      if (deps.alive(at)) setStepError(friendErrorTextKey(failure));
    } finally {
      if (deps.alive(at)) setBusy(false);
    }
  }

  async function sendClientShareSms(): Promise<void> {
    const share = ceremony();
    if (!share || busy() || countdown() > 0) return;
    const at = deps.epoch();
    setStepError(null);
    const humanProof = await deps.requestHumanProof("friend.share.code", share.ceremonyId);
    if (!humanProof || !deps.alive(at) || ceremony() !== share) return;
    setBusy(true);
    try {
      const answer = await friendChat("share/client/code", { id: share.id, humanProof });
      if (!deps.alive(at) || ceremony() !== share) return;
      startCountdown(resendSeconds(answer));
      setStepNotice("codeSent");
    } catch (failure) {
      if (deps.alive(at) && ceremony() === share) setStepError(friendErrorTextKey(failure));
    } finally {
      if (deps.alive(at)) setBusy(false);
    }
  }

  async function submitClientShare(): Promise<void> {
    const share = ceremony();
    if (!share || busy()) return;
    const at = deps.epoch();
    let body: Record<string, unknown>;
    if (method() === "password") {
      const number = phone().replace(/[\s-]/g, "");
      if (!isMobileNumber(number) || password() === "") return void setStepError("authFailed");
      body = { id: share.id, method: "password", phone: number, password: password() };
    } else {
      if (!SMS_CODE.test(code())) return void setStepError("invalidCode");
      body = { id: share.id, method: "sms", code: code() };
    }
    batch(() => {
      setStepError(null);
      setBusy(true);
    });
    try {
      try {
        await friendChat("share/client/finish", body);
      } catch (failure) {
        if (codeOf(failure) !== "friend_human_required") throw failure;
        setBusy(false);
        const humanProof = await deps.requestHumanProof("friend.share.finish", share.ceremonyId);
        // Backing out of the check leaves the ceremony as it was, without an error.
        if (!humanProof || !deps.alive(at) || ceremony() !== share) return;
        setBusy(true);
        await friendChat("share/client/finish", { ...body, humanProof });
      }
      if (!deps.alive(at) || ceremony() !== share) return;
      await finishCeremony(share);
    } catch (failure) {
      if (deps.alive(at) && ceremony() === share) setStepError(friendErrorTextKey(failure));
    } finally {
      body = {};
      if (deps.alive(at)) setBusy(false);
    }
  }

  async function finishCeremony(share: ClientShare): Promise<void> {
    if (share.requestCardId) {
      const names = share.selectedDevices.map((d) => d.name);
      stageStructured(`person:${share.peerId}`, writeShareResult(share.requestCardId, "approved", names));
      setPicker(null);
    }
    endCeremony();
    setDialog(null);
    deps.showNotice(share.requestCardId ? "deviceRequestApproved" : "shared");
    await deps.refresh(true, true);
  }

  async function cancelClientShare(): Promise<void> {
    const share = ceremony();
    const answering = Boolean(share?.requestCardId ?? dialog()?.requestCardId);
    endCeremony();
    if (answering) setDialog(null);
    if (share?.id) await friendChat("share/client/cancel", { id: share.id }).catch(() => undefined);
  }

  /** Closing the dialog (button or Escape) cancels a ceremony in progress. */
  function closeShareDialog(): void {
    if (ceremony()) void cancelClientShare();
    endCeremony();
    setDialog(null);
  }

  // ---- incoming shares ----
  const isShareBackChecked = (eventId: string) => shareBack()[eventId] !== false;
  const isShareEventAcknowledged = (eventId: string) => Boolean(friendsUi.acknowledgedShareEvents[eventId]);

  async function confirmIncomingShare(peer: string, eventId: string): Promise<void> {
    if (busy()) return;
    const at = deps.epoch();
    setBusy(true);
    try {
      if (isShareBackChecked(eventId) && localShareableDevice() && !hasActiveShareToPeer(peer)) {
        await friendChat("share/reciprocal", { peer, duration: "permanent", reception: RECEPTION, ...attachments() });
        if (!deps.alive(at)) return;
        deps.showNotice("mutualShareDone");
      }
      setFriendsUi("acknowledgedShareEvents", eventId, true);
      await deps.refresh(false, true);
      if (!deps.alive(at)) return;
      await deps.loadDevices(peer, true);
      if (deps.alive(at)) await deps.refresh(true, false);
    } catch (failure) {
      if (deps.alive(at)) deps.reportError(failure);
    } finally {
      if (deps.alive(at)) setBusy(false);
    }
  }

  async function revoke(shareId: string, revision: unknown): Promise<void> {
    const at = deps.epoch();
    try {
      await friendChat("share/revoke", { id: shareId, revision });
      if (!deps.alive(at)) return;
      deps.showNotice("revoked");
      await deps.refresh(true, true);
    } catch (failure) {
      if (!deps.alive(at)) return;
      deps.reportError(failure);
      await friendChat("prepare", { force: true }).catch(() => undefined);
    }
  }

  // ---- renaming ----
  function openRename(device: FriendDevice): void {
    setRename({ deviceId: device.deviceId, alias: normalizeDeviceName(device.name, device.deviceId) ?? "" });
  }

  async function renameDevice(): Promise<void> {
    const open = rename();
    if (!open) return;
    const device = deps.ownDevices().find((d) => d.deviceId === open.deviceId);
    const name = normalizeDeviceName(open.alias, open.deviceId);
    if (!device || !name) return void deps.setError("deviceNameInvalid");
    const at = deps.epoch();
    try {
      await friendChat("device/name", { deviceId: device.deviceId, name, expectedName: device.name ?? "" });
      if (!deps.alive(at)) return;
      setRename(null);
      deps.showNotice("deviceRenamed");
      await deps.refresh(false, true);
    } catch (failure) {
      if (deps.alive(at)) deps.reportError(failure);
    }
  }

  return {
    dialog,
    ceremony,
    duration,
    method,
    phone,
    password,
    passwordVisible,
    code,
    countdown,
    busy,
    stepError,
    stepNotice,
    picker,
    renameState: rename,
    shareCardResults,
    readShareRequest,
    readShareResult,
    localShareableDevice,
    activeOwnDevices,
    hasActiveShareToPeer,
    peerSharedDevice,
    requestDeviceAccess,
    openDeviceRequestPicker,
    closeDeviceRequestPicker: () => setPicker(null),
    toggleDeviceRequestDevice,
    denyDeviceRequest,
    confirmDeviceRequestSelection,
    openShareDialog,
    shareWithFriend,
    startClientShare,
    share: startClientShare,
    sendClientShareSms,
    submitClientShare,
    cancelClientShare,
    closeShareDialog,
    stepBack: () => {
      const open = dialog();
      if (ceremony()) void cancelClientShare();
      if (open) setDialog({ ...open, step: "devices" });
    },
    chooseSharePeer: (peer: string) => {
      const open = dialog();
      if (open) setDialog({ ...open, peerId: peer });
    },
    /** A share's end as shown: `sharePermanent`, or `shareUntil` with the date in the interface language. */
    shareExpiry(validUntil: unknown): string {
      const end = shareExpiry(validUntil, deps.language());
      if (!end || end.permanent) return friendText(deps.language(), "sharePermanent");
      return friendText(deps.language(), "shareUntil", { date: end.date });
    },
    shareDuration: duration,
    setShareDuration: setDuration,
    setMethod: (next: "password" | "sms") => batch(() => {
      setMethod(next);
      setStepError(null);
    }),
    setPhone,
    setPassword,
    togglePasswordVisible: () => setPasswordVisible((v) => !v),
    setCode,
    confirmIncomingShare,
    isShareBackChecked,
    setShareBackChecked: (eventId: string, checked: boolean) => setShareBack((all) => ({ ...all, [eventId]: checked })),
    isShareEventAcknowledged,
    revoke,
    openRename,
    setRenameAlias: (alias: string) => setRename((open) => (open ? { ...open, alias } : open)),
    closeRename: () => setRename(null),
    renameDevice,
    /** An account switch: the dialog, the ceremony and everything typed into it go. */
    reset(): void {
      endCeremony();
      batch(() => {
        setDialog(null);
        setPicker(null);
        setRename(null);
        setShareBack({});
        setPhone("");
        setDuration("permanent");
      });
    },
  };
}

export type DeviceSharing = ReturnType<typeof createDeviceSharing>;
