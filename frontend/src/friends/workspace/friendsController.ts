// The friends workspace's controller: every piece of its data and all of its talk with the daemon.
// The view creates one per mount (inside a reactive owner) and reads it reactively.
//
// Every load captures the controller's epoch at its start and re-checks it after each await: an
// account switch raises the epoch, so no answer of the previous account reaches the state.
import { batch, createEffect, createMemo, createSignal, on, onCleanup, untrack } from "solid-js";
import { authClient } from "../../foundation/auth/authClient";
import { copyText } from "../../foundation/bridge";
import { friendOwnerId, onOwnerChange, ownerSubjectKey } from "../../foundation/engine/owner";
import { currentLanguage } from "../../foundation/i18n";
import { friendChat, friendCommand, friendReception, normalizeFriendErrorCode } from "../bridge";
import { subscribeFriendChanges } from "../changes";
import { createFileCompose } from "../files/fileCompose";
import { configurePendingStorage, localFriendSends, restoreFriendSends } from "../pending";
import { isPlainRecord } from "../protocol";
import { friendErrorTextKey, friendNotificationText, friendText, type FriendTextKey } from "../texts";
import { setFriendUnreadCount } from "../unread/unreadCounter";
import { diagnosticsReport } from "./diagnostics";
import { friendUiScope, readPreferences, writePreferences } from "./preferences";
import * as show from "./presentation";
import { friendMessageAnchor } from "./readingPosition";
import { friendReadingStore } from "./readingStore";
import { createExecutionControls } from "../sessions/executionControls";
import { createReceptionPolicy } from "../sessions/receptionPolicy";
import { requestHumanProof as openHumanCheck, type HumanCheckPurpose } from "../sharing/humanCheck";
import { createDeviceSharing } from "../sharing/deviceSharing";
import { normalizeDeviceName } from "../sharing/shareMessages";
import { createFriendSender } from "./sender";
import { createRightPanel } from "./rightPanel";
import { replyRequestFor } from "./sendPayload";
import { createFriendThread, pageVisible } from "./thread";
import {
  conversationPeer,
  itemsOf,
  mergeConversationPage,
  mergeFriendPage,
  numberField,
  parseDeviceConversation,
  textField,
  type Friend,
  type FriendConversation,
  type FriendDevice,
  type FriendMessage,
  type FriendRequestItem,
} from "./records";
import { friendsUi, pendingFriendPeer, requestFriendPeer, setFriendsUi } from "./uiState";

const GIB = 1024 ** 3;
const NOTICE_MS = 3_500;
const PAGE = 100;
const EVENT_PAGES = 10;
const BACKGROUND_DEVICE_PEERS = 16;
const FIRST_FRIENDS_FOR_DEVICES = 12;
const MOBILE = /^(?:\+?86)?1\d{10}$/;

export type ConnectionMode = "local" | "direct" | "connecting" | "fallback" | "unknown" | string;

/** Asks the user to prove they are human for `purpose`; null when they cancelled. */
export type HumanCheck = (purpose: HumanCheckPurpose, target: string) => Promise<string | null>;

export interface FriendsControllerOptions {
  /** The human check (the workspace's dialog unless a caller brings its own). */
  requestHumanProof?: HumanCheck;
  /** Whether the workspace frame is on screen (connections open and read marks go only then). */
  onScreen?: () => boolean;
}

interface LastView {
  owner: string;
  friends: Friend[];
  devices: Record<string, FriendDevice[]>;
  ownDevices: FriendDevice[];
  names: Record<string, string>;
  profile: unknown;
}

// What the last mount showed, kept with its owner so only that account ever paints from it.
let lastView: LastView | null = null;

export function forgetFriendsLastView(): void {
  lastView = null;
}

export function createFriendsController(options: FriendsControllerOptions = {}) {
  const onScreen = options.onScreen ?? (() => true);
  const t = (key: FriendTextKey) => friendText(currentLanguage(), key);
  const notification = (kind: string) => friendNotificationText(currentLanguage(), kind);

  const [friends, setFriends] = createSignal<Friend[]>([]);
  const [friendsCursor, setFriendsCursor] = createSignal<string | null>(null);
  const [requests, setRequests] = createSignal<FriendRequestItem[]>([]);
  const [conversations, setConversations] = createSignal<FriendConversation[]>([]);
  const [conversationsBefore, setConversationsBefore] = createSignal<number | null>(null);
  const [through, setThrough] = createSignal<number | null>(null);
  const [notificationThrough, setNotificationThrough] = createSignal<string | null>(null);
  const [devices, setDevices] = createSignal<Record<string, FriendDevice[]>>({});
  const [ownDevices, setOwnDevices] = createSignal<FriendDevice[]>([]);
  const [names, setNames] = createSignal<Record<string, string>>({});
  const [profile, setProfile] = createSignal<unknown>(null);
  const [account, setAccount] = createSignal<string | null>(null);
  const [ready, setReady] = createSignal(false);
  const [loading, setLoading] = createSignal(false);
  const [actionBusy, setActionBusy] = createSignal(false);
  let allReadRun: Promise<void> | null = null;
  const [notice, setNotice] = createSignal<FriendTextKey | null>(null);
  const [error, setErrorKey] = createSignal<FriendTextKey | null>(null);
  const [errorCode, setErrorCode] = createSignal("");
  const [connection, setConnection] = createSignal<Record<string, { mode?: string }> | null>(null);
  const [attachmentLimit, setAttachmentLimit] = createSignal(GIB);
  const [attachmentsEnabled, setAttachmentsEnabled] = createSignal(false);

  let epoch = 0;
  let disposed = false;
  let noticeTimer: ReturnType<typeof setTimeout> | undefined;
  let appliedRevision: number | null = null;
  let applyingRevision: number | null = null;
  let newestSeenRevision: number | null = null;
  let refreshRun: { epoch: number; promise: Promise<void>; again: boolean; force: boolean; prepareForce: boolean } | null = null;
  let localRun: { epoch: number; promise: Promise<void>; again: boolean } | null = null;
  const deviceLoads = new Map<string, Promise<void>>();
  let ownerAtMount = ownerSubjectKey();

  const alive = (at: number) => at === epoch && !disposed;

  const thread = createFriendThread({
    epoch: () => epoch,
    alive,
    scope: friendUiScope,
    onScreen,
    reportError: (failure) => reportError(failure),
    takeConnection: (conversation, answer) => {
      const device = parseDeviceConversation(conversation);
      if (device && typeof answer.mode === "string") {
        setConnection((all) => ({ ...(all ?? {}), [`${device.owner}/${device.deviceId}`]: { mode: answer.mode as string } }));
      }
    },
    conversationRead: (conversation) =>
      setConversations((all) => all.map((item) => (item.conversation === conversation && item.unread !== 0 ? { ...item, unread: 0 } : item))),
  });
  const messages = thread.messages;

  // ---- notices and errors ----
  function showNotice(key: FriendTextKey): void {
    clearTimeout(noticeTimer);
    setNotice(() => key);
    noticeTimer = setTimeout(() => setNotice(null), NOTICE_MS);
  }
  function setError(key: FriendTextKey | null, code = ""): void {
    batch(() => {
      setErrorKey(() => key);
      setErrorCode(code);
    });
  }
  function reportError(failure: unknown, fallback: FriendTextKey = "error"): void {
    const key = friendErrorTextKey(failure);
    setError(key === "error" ? fallback : key, normalizeFriendErrorCode(failure));
  }

  // ---- derived ----
  const view = createMemo<show.WorkspaceView & { ready: boolean }>(() => ({
    accountId: account(),
    friends: friends(),
    requests: requests(),
    names: names(),
    ownDevices: ownDevices(),
    devices: devices(),
    meView: friendsUi.me,
    ready: ready(),
  }));
  const titleFor = (conversation: string) => show.titleFor(view(), conversation, t);
  const currentTitle = () => (friendsUi.selected ? titleFor(friendsUi.selected) : "");
  const peer = (conversation: string | null) => (conversation ? conversationPeer(conversation) : null);
  const selectedPeer = () => peer(friendsUi.selected);
  const filteredConversations = createMemo(() =>
    show.conversationRows({
      view: view(),
      conversations: conversations(),
      pendingRows: localFriendSends(),
      pinned: friendsUi.pinnedConversations,
      viewAs: friendsUi.viewAs,
      search: friendsUi.search,
      t,
      notification,
    }),
  );
  const deviceConversations = () => filteredConversations().filter((row) => row.conversation.conversation.startsWith("device:"));
  const personalConversations = () => filteredConversations().filter((row) => !row.conversation.conversation.startsWith("device:"));
  const matches = (text: string) => text.toLowerCase().includes(friendsUi.search.trim().toLowerCase());
  const filteredFriends = () => friends().filter((f) => matches(show.personName(view(), f.userId, t)));
  const filteredOwnDevices = () => ownDevices().filter((d) => matches(show.deviceName(d, t)));
  const pendingIncoming = () => requests().filter((r) => r.status === "pending" && r.recipientId === account());
  const pendingRequestCount = () => pendingIncoming().length;
  const incomingRequest = (conversation: string | null) => {
    const id = peer(conversation);
    return id && conversation?.startsWith("person:") ? (pendingIncoming().find((r) => r.requesterId === id) ?? null) : null;
  };
  const isPendingRequestConversation = (conversation: string) => incomingRequest(conversation) !== null;
  const pendingMessages = () => localFriendSends().filter((row) => row.conversation === friendsUi.selected);
  const canSend = () => show.canSend(view(), friendsUi.selected, messages());
  const sendBlocker = () => show.sendBlocker(view(), friendsUi.selected, messages(), isPendingRequestConversation);
  const deviceOf = (conversation: string): FriendDevice | undefined => {
    const device = parseDeviceConversation(conversation);
    if (!device) return undefined;
    const list = device.owner === account() ? ownDevices() : (devices()[device.owner] ?? []);
    return list.find((item) => item.deviceId === device.deviceId);
  };
  const humanCheck: HumanCheck = options.requestHumanProof ?? openHumanCheck;
  const execution = createExecutionControls({
    epoch: () => epoch,
    alive,
    account,
    ready,
    deviceOf,
    messages,
    historyLoaded: thread.reading.loaded,
    pendingRows: localFriendSends,
    select: (conversation) => select(conversation),
    savePreferences: () => savePreferences(),
    showNotice: (key) => showNotice(key),
    untitled: () => t("sessionUntitled"),
  });
  const receptionPolicy = createReceptionPolicy({ epoch: () => epoch, alive });
  const sharing = createDeviceSharing({
    epoch: () => epoch,
    alive,
    account,
    ready,
    language: currentLanguage,
    friends,
    ownDevices,
    devices,
    messages,
    profilePhone: () => (isPlainRecord(profile()) ? textField(profile(), "phone") : null),
    attachmentsEnabled,
    attachmentLimit,
    select: (conversation) => select(conversation),
    showNotice: (key) => showNotice(key),
    setError: (key) => setError(key),
    reportError: (failure) => reportError(failure),
    refresh: (force, prepareForce) => refresh(force, prepareForce),
    loadDevices: (peerId, force) => loadDevices(peerId, force),
    afterSend: () => {
      void thread.loadHistory("latest");
      void refreshLocal();
    },
    requestHumanProof: (purpose, target) => humanCheck(purpose, target),
    deviceLabel: (device) => (device ? (normalizeDeviceName(device.name, device.deviceId) ?? t("device")) : t("device")),
    personName: (id) => show.personName(view(), id, t),
  });
  const sender = createFriendSender({
    epoch: () => epoch,
    alive,
    account,
    canSend,
    attachmentsEnabled,
    messages,
    ownDevices,
    devices,
    execution: () => execution.provider,
    setError: (key) => setError(key),
    reportError,
    stickToBottom: thread.stickToBottom,
    afterAttempt: () => {
      void thread.loadHistory("latest");
      void refreshLocal();
    },
  });

  // The chosen files of the open conversation; a reply (quoted or implied) carries no files.
  const fileCompose = createFileCompose({
    conversation: () => (friendsUi.me ? null : friendsUi.selected),
    limit: attachmentLimit,
    enabled: attachmentsEnabled,
    replying: () => {
      const selected = friendsUi.selected;
      return Boolean(selected && replyRequestFor(selected, account(), friendsUi.replyRequests[selected], messages()));
    },
    shared: canSend,
    language: currentLanguage,
  });

  function deviceConnection(owner: string, deviceId: string): ConnectionMode {
    if (owner === account() && ownDevices().some((d) => d.local && d.deviceId === deviceId)) return "local";
    const connections = connection();
    if (!connections || Object.keys(connections).length === 0) return "unknown";
    return connections[`${owner}/${deviceId}`]?.mode ?? "fallback";
  }
  function conversationConnection(conversation: string | null): ConnectionMode | null {
    const device = conversation ? parseDeviceConversation(conversation) : null;
    return device ? deviceConnection(device.owner, device.deviceId) : null;
  }

  // ---- loads ----
  async function loadDevices(peerId: string | null, force = false): Promise<void> {
    if (!peerId || peerId === account()) return;
    const running = deviceLoads.get(peerId);
    if (running) return running;
    if (!force && Object.hasOwn(devices(), peerId)) return;
    const at = epoch;
    const load = (async () => {
      await Promise.resolve();
      try {
        const answer = await friendCommand("devices.list", { peer: peerId });
        if (alive(at)) setDevices((all) => ({ ...all, [peerId]: itemsOf<FriendDevice>(answer) }));
      } catch {
        // A peer's devices are a courtesy; the thread works without them.
      } finally {
        deviceLoads.delete(peerId);
      }
    })();
    deviceLoads.set(peerId, load);
    return load;
  }

  async function loadOwnDevices(at: number): Promise<void> {
    const answer = await friendChat("me");
    if (!alive(at)) return;
    setOwnDevices(itemsOf<FriendDevice>(answer, "devices").concat(itemsOf<FriendDevice>(answer)));
  }

  function takeConversationPage(answer: unknown): void {
    const page = itemsOf<FriendConversation>(answer).filter((item) => typeof item.conversation === "string");
    const merged = mergeConversationPage(conversations(), page, numberField(answer, "nextBefore"));
    batch(() => {
      setConversations(merged);
      setConversationsBefore(merged.length <= PAGE ? numberField(answer, "nextBefore") : null);
      const covered = numberField(answer, "through");
      if (covered !== null) setThrough(covered);
      const raw = isPlainRecord(answer) ? answer.connections : undefined;
      setConnection(isPlainRecord(raw) ? (raw as Record<string, { mode?: string }>) : {});
    });
    setFriendUnreadCount(isPlainRecord(answer) ? answer.unreadCount : undefined);
    const revision = numberField(answer, "metadataRevision");
    if (revision !== null && (newestSeenRevision === null || revision > newestSeenRevision)) newestSeenRevision = revision;
  }

  async function syncEvents(at: number): Promise<string[]> {
    const devicePeers: string[] = [];
    let cursor: string | null = null;
    for (let pageIndex = 0; pageIndex < EVENT_PAGES; pageIndex += 1) {
      const answer = await friendCommand("events.sync", cursor ? { cursor } : {});
      if (!alive(at)) return devicePeers;
      if (pageIndex === 0) setNotificationThrough(textField(answer, "throughCursor"));
      const learned: Record<string, string> = {};
      for (const event of itemsOf<Record<string, unknown>>(answer)) {
        const who = typeof event.peer === "string" ? event.peer : null;
        if (!who) continue;
        const name = textField(event, "peerName") ?? textField(event, "peerZuviId");
        if (name) learned[who] = name;
        if (typeof event.kind === "string" && event.kind.startsWith("friend.device.")) devicePeers.push(who);
      }
      if (Object.keys(learned).length) setNames((known) => ({ ...known, ...learned }));
      cursor = textField(answer, "nextCursor");
      if (!cursor) break;
    }
    return devicePeers;
  }

  function loadDevicesInBackground(devicePeers: string[]): void {
    const me = account();
    const wanted = new Set<string>();
    for (const id of devicePeers) wanted.add(id);
    for (const item of conversations()) {
      const device = parseDeviceConversation(item.conversation);
      if (device) wanted.add(device.owner === me ? device.person : device.owner);
    }
    for (const friend of friends().slice(0, FIRST_FRIENDS_FOR_DEVICES)) wanted.add(friend.userId);
    if (me) wanted.delete(me);
    const peers = [...wanted].slice(0, BACKGROUND_DEVICE_PEERS);
    const at = epoch;
    void (async () => {
      for (const id of peers) {
        if (!alive(at)) return;
        await loadDevices(id);
      }
    })();
  }

  async function fullRefresh(force: boolean, prepareForce: boolean, at: number): Promise<void> {
    let prepared = false;
    try {
      await restoreFriendSends(force).catch(() => undefined);
      if (!alive(at)) return;
      setLoading(true);
      const prepare = await friendChat("prepare", prepareForce ? { force: true } : undefined);
      if (!alive(at)) return;
      prepared = true;
      if (isPlainRecord(prepare)) {
        if ("durablePending" in prepare || "pendingStorageIdentity" in prepare) {
          configurePendingStorage(prepare.durablePending === true, textField(prepare, "pendingStorageIdentity"));
        }
        const max = numberField(prepare, "maxAttachmentBytes");
        batch(() => {
          setAccount(textField(prepare, "accountId") ?? account());
          setReady(prepare.ready === true);
          setAttachmentLimit(max === 10 * GIB ? 10 * GIB : GIB);
          setAttachmentsEnabled(prepare.attachments === true && (max === null || max === GIB || max === 10 * GIB));
        });
      }
      await loadOwnDevices(at);
      if (!alive(at)) return;

      const head = await friendCommand("conversations.list", { limit: 1 });
      if (!alive(at)) return;
      applyingRevision = numberField(head, "metadataRevision");

      const [friendPage, requestPage] = await Promise.all([
        friendCommand("list", { limit: PAGE }),
        friendCommand("requests.list", { direction: "incoming", limit: PAGE }),
      ]);
      if (!alive(at)) return;
      const cursor = textField(friendPage, "nextCursor");
      const mergedFriends = mergeFriendPage(friends(), itemsOf<Friend>(friendPage).filter((f) => typeof f.userId === "string"), cursor);
      batch(() => {
        setFriends(mergedFriends);
        setFriendsCursor(mergedFriends.length <= PAGE ? cursor : null);
        setRequests(itemsOf<FriendRequestItem>(requestPage));
      });

      if (force) {
        try {
          await friendCommand("sync");
        } catch (failure) {
          if (alive(at)) reportError(failure, "offline");
        }
        if (!alive(at)) return;
      }

      const devicePeers = await syncEvents(at);
      if (!alive(at)) return;

      const list = await friendCommand("conversations.list", { limit: PAGE });
      if (!alive(at)) return;
      takeConversationPage(list);

      loadDevicesInBackground(devicePeers);

      await loadOwnDevices(at);
      if (!alive(at)) return;
      await loadDevices(selectedPeer(), true);
      if (!alive(at)) return;
      await thread.loadHistory("refresh");
      if (!alive(at)) return;
      appliedRevision = applyingRevision;
    } catch (failure) {
      if (!alive(at)) return;
      if (!prepared) setReady(false);
      if (!(friendsUi.me && prepared)) reportError(failure, "offline");
      try {
        const list = await friendCommand("conversations.list", { limit: PAGE });
        if (!alive(at)) return;
        takeConversationPage(list);
        void thread.loadHistory("refresh");
      } catch {
        if (alive(at)) setConnection(null);
      }
    } finally {
      if (alive(at)) setLoading(false);
      applyingRevision = null;
    }
  }

  /**
   * The full refresh: one at a time; asking during a run runs once more after it, with the flags
   * asked for meanwhile (a retry that asks for a forced prepare must get one, not a plain rerun).
   */
  function refresh(force = false, prepareForce = false): Promise<void> {
    const at = epoch;
    if (refreshRun && refreshRun.epoch === at) {
      refreshRun.again = true;
      refreshRun.force ||= force;
      refreshRun.prepareForce ||= prepareForce;
      return refreshRun.promise;
    }
    const run = { epoch: at, again: false, force: false, prepareForce: false, promise: Promise.resolve() };
    run.promise = (async () => {
      let nextForce = force;
      let nextPrepare = prepareForce;
      for (;;) {
        await fullRefresh(nextForce, nextPrepare, at);
        if (!alive(at)) break;
        const newer = newestSeenRevision !== null && appliedRevision !== null && newestSeenRevision > appliedRevision;
        if (!run.again && !newer) break;
        nextForce = run.force;
        nextPrepare = run.prepareForce;
        run.again = false;
        run.force = false;
        run.prepareForce = false;
      }
    })().finally(() => {
      if (refreshRun === run) refreshRun = null;
    });
    refreshRun = run;
    return run.promise;
  }

  async function localRefreshOnce(at: number): Promise<void> {
    try {
      const answer = await friendCommand("conversations.list", { limit: PAGE });
      if (!alive(at)) return;
      for (const item of itemsOf<FriendConversation>(answer)) {
        if (item.unread > 0 && item.seq > 0 && show.isGroupFileControlText(item.text)) {
          void friendCommand("messages.read", { conversation: item.conversation, throughSeq: item.seq }).catch(() => undefined);
        }
      }
      takeConversationPage(answer);
      const revision = numberField(answer, "metadataRevision");
      const running = refreshRun && refreshRun.epoch === at;
      if (revision !== null && appliedRevision !== null && revision > appliedRevision && !(running && revision === applyingRevision)) {
        void refresh();
      }
      await thread.loadHistory("refresh");
    } catch {
      if (alive(at)) setConnection(null);
    }
  }

  /** The local refresh: coalesced, a call during a run causes exactly one more run. */
  function refreshLocal(): Promise<void> {
    const at = epoch;
    if (localRun && localRun.epoch === at) {
      localRun.again = true;
      return localRun.promise;
    }
    const run = { epoch: at, again: false, promise: Promise.resolve() };
    run.promise = (async () => {
      do {
        run.again = false;
        await localRefreshOnce(at);
      } while (run.again && alive(at));
    })().finally(() => {
      if (localRun === run) localRun = null;
    });
    localRun = run;
    return run.promise;
  }

  async function moreFriends(): Promise<void> {
    const cursor = friendsCursor();
    if (!cursor) return;
    const at = epoch;
    try {
      const answer = await friendCommand("list", { cursor, limit: PAGE });
      if (!alive(at)) return;
      const known = new Set(friends().map((f) => f.userId));
      batch(() => {
        setFriends([...friends(), ...itemsOf<Friend>(answer).filter((f) => !known.has(f.userId))]);
        setFriendsCursor(textField(answer, "nextCursor"));
      });
    } catch (failure) {
      if (alive(at)) reportError(failure);
    }
  }

  async function moreConversations(): Promise<void> {
    const before = conversationsBefore();
    if (before === null) return;
    const at = epoch;
    try {
      const answer = await friendCommand("conversations.list", { before, limit: PAGE });
      if (!alive(at)) return;
      const known = new Set(conversations().map((c) => c.conversation));
      batch(() => {
        setConversations([...conversations(), ...itemsOf<FriendConversation>(answer).filter((c) => !known.has(c.conversation))]);
        setConversationsBefore(numberField(answer, "nextBefore"));
      });
    } catch (failure) {
      if (alive(at)) reportError(failure);
    }
  }

  // ---- connections ----
  function openConnection(): void {
    const device = friendsUi.selected && !friendsUi.me ? parseDeviceConversation(friendsUi.selected) : null;
    if (!device || !onScreen() || !pageVisible()) return;
    if (deviceConnection(device.owner, device.deviceId) === "local") return;
    void friendReception("connection/open", { to: `${device.owner}/${device.deviceId}` }).catch(() => undefined);
  }

  // ---- actions ----
  async function busy<T>(action: (at: number) => Promise<T>): Promise<T | undefined> {
    const at = epoch;
    setActionBusy(true);
    try {
      return await action(at);
    } catch (failure) {
      if (alive(at)) reportError(failure);
      return undefined;
    } finally {
      if (alive(at)) setActionBusy(false);
    }
  }

  function select(conversation: string | null): void {
    thread.reading.save();
    batch(() => {
      setFriendsUi({ selected: conversation, me: false });
      thread.reset();
    });
    if (!conversation) {
      friendReadingStore.select(friendUiScope(), null);
      return;
    }
    thread.activate(conversation);
    void thread.loadHistory("refresh");
    void loadDevices(peer(conversation));
    openConnection();
  }

  function openMe(): void {
    thread.reading.save();
    batch(() => {
      setFriendsUi({ me: true });
      thread.reset();
    });
    setError(null);
    void refresh(false, true);
  }

  /** Marks everything read through the list's `through` and the notification cursor, then refreshes. */
  function allRead(): Promise<void> {
    if (allReadRun) return allReadRun;
    const cursor = notificationThrough();
    if (!cursor) return Promise.resolve();
    const run: Promise<void> = busy(async (at) => {
      const answer = await friendCommand("messages.read-all", { throughSeq: through() ?? 0, through: cursor });
      if (!alive(at)) return;
      setFriendUnreadCount(isPlainRecord(answer) ? answer.unreadCount : undefined);
      await refresh();
    })
      .then(() => undefined)
      .finally(() => {
        if (allReadRun === run) allReadRun = null;
      });
    allReadRun = run;
    return run;
  }

  function inviteFriend(input: string): Promise<boolean> {
    const invite = input.trim();
    if (!invite) return Promise.resolve(false);
    return busy(async (at) => {
      const phone = invite.replace(/[\s-]/g, "");
      if (MOBILE.test(phone)) {
        const humanProof = await humanCheck("friend.phone", phone);
        if (!alive(at) || !humanProof) return false;
        await friendCommand("invite.phone", { phone, humanProof });
        if (!alive(at)) return false;
        showNotice("phoneRequestSubmitted");
      } else {
        await friendCommand("add", { invite });
        if (!alive(at)) return false;
        showNotice("requestSent");
      }
      void refresh(true);
      return true;
    }).then((done) => done === true);
  }

  function copyInvite(): Promise<void> {
    return busy(async (at) => {
      const answer = await friendCommand("invite.create");
      if (!alive(at)) return;
      const token = textField(answer, "token");
      if (!token) throw Object.assign(new Error("friend_invite_invalid"), { code: "friend_invite_invalid" });
      const route = await copyText(`dadezad://invite/${token}`);
      if (!alive(at)) return;
      if (route === null) throw new Error("copy failed");
      showNotice("copied");
    }).then(() => undefined);
  }

  function respond(id: string, accept: boolean): Promise<void> {
    return busy(async (at) => {
      await friendCommand(accept ? "requests.accept" : "requests.decline", { id });
      if (!alive(at)) return;
      await refresh(true);
      if (accept && alive(at)) await loadDevices(selectedPeer(), true);
    }).then(() => undefined);
  }

  async function copyDiagnostics(): Promise<void> {
    const at = epoch;
    let doctor: unknown = null;
    let doctorErrorCode: string | null = null;
    try {
      doctor = await friendCommand("doctor", {});
    } catch (failure) {
      doctorErrorCode = normalizeFriendErrorCode(failure);
    }
    if (!alive(at)) return;
    const text = diagnosticsReport(
      { ready: ready(), ownDeviceCount: ownDevices().length, errorKey: error() ?? "", errorCode: errorCode() },
      doctor,
      doctorErrorCode,
      new Date(),
    );
    const route = await copyText(text).catch(() => null);
    if (!alive(at)) return;
    if (route === null) setError("diagnosticsCopyFailed");
    else showNotice("diagnosticsCopied");
  }

  function savePreferences(): void {
    const { pinnedConversations, pinnedSessions, hiddenSessions, rightPanelMode } = friendsUi;
    writePreferences(friendUiScope(), { pinnedConversations, pinnedSessions, hiddenSessions, rightPanelMode });
  }

  const rightPanel = createRightPanel(savePreferences);

  /** Sets (or with an empty name clears) the user's remark for a friend, then refreshes. */
  function remarkFriend(peerId: string, name: string): Promise<void> {
    return busy(async (at) => {
      await friendCommand("remark", { peer: peerId, name: name.trim() });
      if (alive(at)) await refresh(true);
    }).then(() => undefined);
  }

  /** Ends the friendship with `peerId` (the view asks first), then refreshes. */
  function removeFriend(peerId: string): Promise<void> {
    return busy(async (at) => {
      await friendCommand("remove", { peer: peerId });
      if (alive(at)) await refresh(true);
    }).then(() => undefined);
  }

  /** The menu's share: the share dialog on a device that may share, else the "me" view to set one up. */
  function shareWith(peerId: string): void {
    if (!sharing.shareWithFriend(peerId)) openMe();
  }

  function togglePinConversation(conversation: string): void {
    const pinned = { ...friendsUi.pinnedConversations };
    if (pinned[conversation]) delete pinned[conversation];
    else pinned[conversation] = true;
    setFriendsUi("pinnedConversations", () => pinned);
    savePreferences();
  }

  // ---- lifecycle ----
  function startForOwner(): void {
    epoch += 1;
    clearTimeout(noticeTimer);
    appliedRevision = null;
    applyingRevision = null;
    newestSeenRevision = null;
    refreshRun = null;
    localRun = null;
    allReadRun = null;
    deviceLoads.clear();
    const owner = ownerSubjectKey();
    const snapshot = owner && lastView?.owner === owner ? lastView : null;
    batch(() => {
      setFriends(snapshot?.friends ?? []);
      setDevices(snapshot?.devices ?? {});
      setOwnDevices(snapshot?.ownDevices ?? []);
      setNames(snapshot?.names ?? {});
      setProfile(() => snapshot?.profile ?? null);
      setFriendsCursor(null);
      setConversations([]);
      setConversationsBefore(null);
      setThrough(null);
      setNotificationThrough(null);
      thread.reset();
      sender.reset();
      execution.reset();
      sharing.reset();
      setRequests([]);
      setNotice(null);
      setError(null);
      setConnection(null);
      setAttachmentLimit(GIB);
      setAttachmentsEnabled(false);
      setReady(false);
      setLoading(false);
      setActionBusy(false);
      setAccount(friendOwnerId());
    });
    receptionPolicy.restart(owner !== null);
    if (!owner) return;
    const preferences = readPreferences(friendUiScope());
    setFriendsUi({
      pinnedConversations: preferences.pinnedConversations,
      pinnedSessions: preferences.pinnedSessions,
      hiddenSessions: preferences.hiddenSessions,
      rightPanelMode: preferences.rightPanelMode,
    });
    const at = epoch;
    // The conversation open in this page (another mount's), else the one the account read last.
    const reopen = friendsUi.me ? null : (friendsUi.selected ?? friendReadingStore.selected(friendUiScope()));
    if (reopen) select(reopen);
    void authClient
      .getProfile()
      .then((answer) => {
        const id = isPlainRecord(answer) ? String(answer.id ?? answer.userId ?? "") : "";
        if (alive(at) && id === friendOwnerId()) setProfile(() => answer);
      })
      .catch(() => undefined);
    void refresh(true);
  }

  startForOwner();
  ownerAtMount = ownerSubjectKey();
  const stopOwner = onOwnerChange(() => {
    ownerAtMount = null;
    startForOwner();
  });
  const stopFeed = subscribeFriendChanges(
    () => {
      void refreshLocal();
      void receptionPolicy.load();
    },
    () => setConnection(null),
  );

  createEffect(
    on(pendingFriendPeer, (peerId) => {
      if (!peerId) return;
      untrack(() => select(`person:${peerId}`));
      requestFriendPeer(null);
    }),
  );

  const onFocus = () => {
    if (!pageVisible()) return;
    if (error()) applyingRevision = null;
    openConnection();
    thread.markRead();
    void refreshLocal();
  };
  const onVisibility = () => {
    if (pageVisible()) {
      openConnection();
      thread.markRead();
    } else thread.reading.save();
  };
  const onPageHide = () => thread.reading.save();
  if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
    window.addEventListener("focus", onFocus);
    window.addEventListener("pagehide", onPageHide);
    globalThis.document?.addEventListener?.("visibilitychange", onVisibility);
  }

  onCleanup(() => {
    const owner = ownerSubjectKey();
    if (owner && ownerAtMount === owner) {
      lastView = { owner, friends: friends(), devices: devices(), ownDevices: ownDevices(), names: names(), profile: profile() };
    }
    thread.dispose();
    rightPanel.dispose();
    disposed = true;
    epoch += 1;
    clearTimeout(noticeTimer);
    stopOwner();
    stopFeed();
    if (typeof window !== "undefined" && typeof window.removeEventListener === "function") {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("pagehide", onPageHide);
      globalThis.document?.removeEventListener?.("visibilitychange", onVisibility);
    }
  });

  return {
    state: friendsUi,
    friends,
    conversations,
    messages,
    // A device thread that runs agent sessions shows the chosen session only.
    visibleMessages: execution.visibleMessages,
    execution,
    receptionPolicy,
    sharing,
    /** A device's name as shown: the generic label when the name says nothing a person chose. */
    deviceLabel: (device: FriendDevice | undefined) => (device ? (normalizeDeviceName(device.name, device.deviceId) ?? t("device")) : t("device")),
    personName: (id: string) => show.personName(view(), id, t),
    history: thread.history,
    awayFromLatest: thread.awayFromLatest,
    devices,
    ownDevices,
    profile,
    account,
    ready,
    loading,
    actionBusy,
    notice,
    error,
    errorCode,
    connection,
    attachmentLimit,
    attachmentsEnabled,
    requests,
    through,
    notificationThrough,
    filteredFriends,
    filteredConversations,
    deviceConversations,
    personalConversations,
    filteredOwnDevices,
    peer,
    selectedPeer,
    titleFor,
    currentTitle,
    preview: (message: FriendMessage) => show.preview(message, t, notification),
    messageDelivery: show.messageDelivery,
    canSend,
    sendBlocker,
    draft: sender.draft,
    fileCompose,
    incomingRequest,
    pendingRequestCount,
    isPendingRequestConversation,
    pendingMessages,
    deviceConnection,
    conversationConnection,
    select,
    openMe,
    setViewAs: (viewAs: "me" | "device") => setFriendsUi({ viewAs }),
    setSearch: (search: string) => setFriendsUi({ search }),
    writeDraft: sender.writeDraft,
    send: sender.send,
    retrySubmission: sender.retrySubmission,
    discardSubmission: sender.discardSubmission,
    quoteReply: sender.quoteReply,
    clearReply: sender.clearReply,
    loadHistory: thread.loadHistory,
    allRead,
    reading: thread.reading,
    friendMessageAnchor,
    /** Asks the daemon where a pending outgoing message stands, then refreshes the list. */
    requestStatus: (message: FriendMessage) => {
      if (!message.requestId) return Promise.resolve();
      const at = epoch;
      return friendCommand("status", { request: message.requestId })
        .then(() => (alive(at) ? refreshLocal() : undefined))
        .catch((failure: unknown) => {
          if (alive(at)) reportError(failure);
        });
    },
    refresh,
    refreshLocal,
    moreFriends,
    moreConversations,
    hasMoreFriends: () => friendsCursor() !== null,
    hasMoreConversations: () => conversationsBefore() !== null,
    inviteFriend,
    copyInvite,
    respond,
    loadDevices,
    togglePinConversation,
    remarkFriend,
    removeFriend,
    shareWith,
    ...rightPanel,
    copyDiagnostics,
    setError,
    reportError,
    showNotice,
  };
}

export type FriendsController = ReturnType<typeof createFriendsController>;
