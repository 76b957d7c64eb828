// Sending from the friends workspace: the draft per conversation, the reply quote, and the six
// steps from the composer's text to a staged pending send (the pending queue stores and delivers
// it). Part of the controller.
import { friendSendQueue, type PendingSend, type ReceptionTarget } from "../pending";
import type { FriendTextKey } from "../texts";
import { parseDeviceConversation, type FriendDevice, type FriendMessage } from "./records";
import { replyRequestFor, sendPayload, sendText, tooLongToSend, type ChosenFile } from "./sendPayload";
import { friendsUi, setFriendsUi } from "./uiState";

/**
 * What the execution controls give a send to a device that runs agent sessions: the target and,
 * unless the target continues a session, the execution selection. Raising stops the send.
 */
export interface SendExecution {
  capture(conversation: string): { target: ReceptionTarget; selection: Record<string, unknown> | null };
  /** A staged send opened a new session or continued `target.sessionId`. */
  noteSend?(conversation: string, sendId: string, target: ReceptionTarget): void;
}

export interface SenderDeps {
  epoch(): number;
  alive(at: number): boolean;
  account(): string | null;
  canSend(): boolean;
  attachmentsEnabled(): boolean;
  messages(): readonly FriendMessage[];
  ownDevices(): readonly FriendDevice[];
  devices(): Readonly<Record<string, readonly FriendDevice[]>>;
  execution(): SendExecution;
  setError(key: FriendTextKey | null): void;
  reportError(failure: unknown, fallback?: FriendTextKey): void;
  stickToBottom(): void;
  /** The attempt ended: load the latest page and refresh the list. */
  afterAttempt(): void;
}

const AGENT_SESSION = "agent.session";

export function createFriendSender(deps: SenderDeps) {
  // Draft versions move with every edit: a save clears only a draft nobody touched since.
  const draftVersions = new Map<string, number>();
  const saving = new Set<string>();
  const stagedDraft = new Map<string, { conversation: string; version: number; reply: string | null }>();

  const versionOf = (conversation: string) => draftVersions.get(conversation) ?? 0;
  const filesOf = (conversation: string) => (friendsUi.files[conversation] ?? []) as ChosenFile[];

  function draft(): string {
    const selected = friendsUi.selected;
    return selected ? (friendsUi.drafts[selected] ?? "") : "";
  }

  function writeDraft(text: string): void {
    const selected = friendsUi.selected;
    if (!selected) return;
    draftVersions.set(selected, versionOf(selected) + 1);
    setFriendsUi("drafts", selected, text);
  }

  function deviceOf(conversation: string): FriendDevice | undefined {
    const device = parseDeviceConversation(conversation);
    if (!device) return undefined;
    const list = device.owner === deps.account() ? deps.ownDevices() : (deps.devices()[device.owner] ?? []);
    return list.find((item) => item.deviceId === device.deviceId);
  }

  /** The saved send's clean-up: the draft when unedited, the quote when unchanged, the sent files. */
  function settleSaved(id: string, sentFiles: readonly string[]): void {
    const staged = stagedDraft.get(id);
    if (!staged) return;
    stagedDraft.delete(id);
    const { conversation, version, reply } = staged;
    if (versionOf(conversation) === version) setFriendsUi("drafts", conversation, "");
    if (reply && friendsUi.replyRequests[conversation] === reply) clearReplyOf(conversation);
    if (sentFiles.length) {
      const kept = filesOf(conversation).filter((file) => !sentFiles.includes(file.key));
      setFriendsUi("files", conversation, kept);
    }
  }

  function track(id: string, staged: { saved: Promise<void>; finished: Promise<void> }, key: string | null, sentFiles: readonly string[]): Promise<void> {
    const at = deps.epoch();
    const saved = staged.saved.then(
      () => {
        if (deps.alive(at)) settleSaved(id, sentFiles);
      },
      (failure: unknown) => {
        stagedDraft.delete(id);
        if (deps.alive(at)) deps.reportError(failure, "storageError");
      },
    );
    void saved.finally(() => {
      if (key) saving.delete(key);
    });
    void staged.finished.then(() => {
      if (deps.alive(at)) deps.afterAttempt();
    });
    return saved;
  }

  /** Sends the composer's text (and chosen files) to the open conversation. */
  function send(): Promise<void> {
    const conversation = friendsUi.selected;
    if (!conversation || friendsUi.me || !deps.canSend()) return Promise.resolve();
    const files = filesOf(conversation);
    const text = sendText(draft(), files);
    if (text.trim() === "") return Promise.resolve();
    // The file composer shows why its files cannot go yet (off, or still hashing or uploading).
    if (files.length && (!deps.attachmentsEnabled() || files.some((file) => file.state !== "ready"))) return Promise.resolve();
    if (tooLongToSend(text)) {
      deps.setError("messageTooLong");
      return Promise.resolve();
    }

    const reply = replyRequestFor(conversation, deps.account(), friendsUi.replyRequests[conversation], deps.messages());
    const agentSession = !reply && deviceOf(conversation)?.reception?.capability === AGENT_SESSION;
    let target: ReceptionTarget | null = null;
    let selection: Record<string, unknown> | null = null;
    if (agentSession) {
      try {
        ({ target, selection } = deps.execution().capture(conversation));
      } catch (failure) {
        deps.reportError(failure);
        return Promise.resolve();
      }
    }

    const version = versionOf(conversation);
    const key = JSON.stringify([conversation, version, files.map((file) => file.key), reply, target, selection]);
    if (saving.has(key)) return Promise.resolve();

    const id = crypto.randomUUID();
    const item: PendingSend = {
      id,
      conversation,
      text,
      createdAt: Date.now(),
      files: files.map((file) => ({ name: file.name, size: file.size })),
      payload: sendPayload({ id, conversation, text, files, reply, agentSession, target, selection }),
    };
    let staged;
    try {
      staged = friendSendQueue.stage(item);
    } catch (failure) {
      deps.reportError(failure);
      return Promise.resolve();
    }
    saving.add(key);
    if (target) deps.execution().noteSend?.(conversation, id, target);
    stagedDraft.set(id, { conversation, version, reply });
    deps.setError(null);
    deps.stickToBottom();
    return track(id, staged, key, files.map((file) => file.key));
  }

  /** Sends a failed row again, with the same draft handling as its first send. */
  function retrySubmission(id: string): Promise<void> {
    return track(id, friendSendQueue.retryStage(id), null, []);
  }

  function discardSubmission(id: string): void {
    stagedDraft.delete(id);
    friendSendQueue.discard(id);
  }

  function clearReplyOf(conversation: string): void {
    setFriendsUi("replyRequests", (all) => {
      const next = { ...all };
      delete next[conversation];
      return next;
    });
  }

  return {
    draft,
    writeDraft,
    send,
    retrySubmission,
    discardSubmission,
    /** Quotes an incoming request: the next send in its conversation replies to it. */
    quoteReply(message: FriendMessage): void {
      const conversation = friendsUi.selected;
      if (conversation && message.requestId) setFriendsUi("replyRequests", conversation, message.requestId);
    },
    clearReply(): void {
      if (friendsUi.selected) clearReplyOf(friendsUi.selected);
    },
    /** Forgets drafts' versions and sends in flight (account switch). */
    reset(): void {
      draftVersions.clear();
      saving.clear();
      stagedDraft.clear();
    },
  };
}

export type FriendSender = ReturnType<typeof createFriendSender>;
