// The groups controller: the group list and invitations, the open group with its detail and last
// 100 messages (polled every 1.5 s while open), and every group action. The friends workspace
// creates it once per mount, inside a reactive owner, and the groups tab reads it.
//
// Each load captures the epoch (raised by an account switch and by dispose) and, for the open
// group, a load counter: an answer for a group no longer open, or older than a newer load, is
// dropped whole.
import { batch, createSignal, onCleanup } from "solid-js";
import { friendOwnerId, onOwnerChange } from "../../foundation/engine/owner";
import {
  keepIfSame,
  keepUnchanged,
  parseGroupDetail,
  parseGroupInvitation,
  parseGroupMessage,
  parseGroupSummary,
  parsedItems,
  type GroupDetail,
  type GroupInvitation,
  type GroupMember,
  type GroupMessage,
  type GroupSummary,
} from "./groupRecords";
import { groupsApi } from "./groupsApi";
import { failureText, GROUP_TEXT } from "./groupTexts";

export const GROUP_POLL_MS = 1_500;
export const GROUP_NOTICE_MS = 3_500;
export const GROUP_MESSAGE_WINDOW = 100;

export interface GroupTimers {
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export const realTimers: GroupTimers = {
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface GroupsControllerOptions {
  timers?: GroupTimers;
  /** Called on an account switch, after the groups state is cleared (the file composer hooks in here). */
  onOwnerChange?: () => void;
}

/** The user's own human member of a group: the one that is the user and not one of their agents. */
export function isOwnHumanMember(member: GroupMember, account: string | null): boolean {
  return account !== null && member.accountId === account && member.memberType === "human";
}

export function createGroupsCore(options: GroupsControllerOptions = {}) {
  const timers = options.timers ?? realTimers;
  const [groups, setGroups] = createSignal<GroupSummary[]>([]);
  const [invites, setInvites] = createSignal<GroupInvitation[]>([]);
  const [selectedGroupId, setSelectedGroupId] = createSignal<string | null>(null);
  const [detail, setDetail] = createSignal<GroupDetail | null>(null);
  const [messages, setMessages] = createSignal<GroupMessage[]>([]);
  const [targetIds, setTargetIds] = createSignal<string[]>([]);
  const [loading, setLoading] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  const [notice, setNotice] = createSignal<string | null>(null);

  let epoch = 0;
  let disposed = false;
  let pollTimer: unknown = null;
  let noticeTimer: unknown = null;
  let selectedLoad = 0;
  let listLoad = 0;
  const markedThrough = new Map<string, number>();

  const alive = (at: number) => at === epoch && !disposed;

  function showNotice(text: string): void {
    if (noticeTimer !== null) timers.clearTimer(noticeTimer);
    setNotice(text);
    noticeTimer = timers.setTimer(() => {
      noticeTimer = null;
      setNotice(null);
    }, GROUP_NOTICE_MS);
  }

  function stopPoll(): void {
    if (pollTimer !== null) timers.clearTimer(pollTimer);
    pollTimer = null;
  }

  async function refreshList(): Promise<void> {
    const at = epoch;
    // Only the latest load lands: an earlier one answering late must not bring back an old list.
    const load = ++listLoad;
    const current = () => alive(at) && load === listLoad;
    setLoading(true);
    try {
      const [list, invitations] = await Promise.all([groupsApi.list(), groupsApi.invitations()]);
      if (!current()) return;
      batch(() => {
        setGroups((held) => keepUnchanged(held, parsedItems(list, parseGroupSummary), (group) => group.groupId));
        setInvites((held) => keepUnchanged(held, parsedItems(invitations, parseGroupInvitation), (invite) => invite.inviteId));
      });
    } catch (failure) {
      if (current()) setError(failureText(failure, GROUP_TEXT.listFailed));
    } finally {
      if (current()) setLoading(false);
    }
  }

  /** Marks the open group read through its highest sequence, once per new high; a failure is forgotten. */
  function markRead(groupId: string, list: readonly GroupMessage[]): void {
    const highest = list.reduce((max, message) => Math.max(max, message.seq), 0);
    if (highest <= (markedThrough.get(groupId) ?? 0)) return;
    const before = markedThrough.get(groupId);
    markedThrough.set(groupId, highest);
    groupsApi.markRead(groupId, highest).catch(() => {
      if (markedThrough.get(groupId) !== highest) return;
      if (before === undefined) markedThrough.delete(groupId);
      else markedThrough.set(groupId, before);
    });
  }

  async function refreshSelected(): Promise<void> {
    const groupId = selectedGroupId();
    if (!groupId) return;
    const at = epoch;
    const load = ++selectedLoad;
    const current = () => alive(at) && load === selectedLoad && selectedGroupId() === groupId;
    try {
      const [detailAnswer, page] = await Promise.all([groupsApi.detail(groupId), groupsApi.messages(groupId, { limit: GROUP_MESSAGE_WINDOW })]);
      if (!current()) return;
      const nextDetail = parseGroupDetail(detailAnswer, groupId);
      const nextMessages = parsedItems(page, parseGroupMessage).sort((a, b) => a.seq - b.seq);
      batch(() => {
        setDetail((held) => (held && nextDetail && held.groupId === nextDetail.groupId ? mergeDetail(held, nextDetail) : nextDetail));
        setMessages((held) => {
          const merged = keepUnchanged(held, nextMessages, (message) => message.messageId);
          return merged.length === held.length && merged.every((message, index) => message === held[index]) ? held : merged;
        });
      });
      markRead(groupId, nextMessages);
    } catch (failure) {
      if (current()) setError(failureText(failure, GROUP_TEXT.detailFailed));
    }
  }

  function schedulePoll(groupId: string, at: number): void {
    stopPoll();
    pollTimer = timers.setTimer(() => {
      pollTimer = null;
      if (!alive(at) || selectedGroupId() !== groupId) return;
      void refreshSelected().finally(() => {
        if (alive(at) && selectedGroupId() === groupId && pollTimer === null) schedulePoll(groupId, at);
      });
    }, GROUP_POLL_MS);
  }

  /** Opens a group (or none): errors and mention targets cleared, then loaded and polled while open. */
  async function selectGroup(groupId: string | null): Promise<void> {
    stopPoll();
    const changed = groupId !== selectedGroupId();
    batch(() => {
      setError(null);
      setTargetIds([]);
      setSelectedGroupId(groupId);
      if (changed) {
        selectedLoad += 1;
        setDetail(null);
        setMessages([]);
      }
    });
    if (!groupId) return;
    const at = epoch;
    await refreshSelected();
    if (alive(at) && selectedGroupId() === groupId && pollTimer === null) schedulePoll(groupId, at);
  }

  function clearAll(): void {
    stopPoll();
    selectedLoad += 1;
    markedThrough.clear();
    batch(() => {
      setGroups([]);
      setInvites([]);
      setSelectedGroupId(null);
      setDetail(null);
      setMessages([]);
      setTargetIds([]);
      setError(null);
      setLoading(false);
    });
  }

  // Another account's groups must never show, nor its answers land: clear, then load the new list.
  const stopOwner = onOwnerChange(() => {
    epoch += 1;
    clearAll();
    options.onOwnerChange?.();
    if (friendOwnerId()) void refreshList();
  });

  function dispose(): void {
    if (disposed) return;
    disposed = true;
    epoch += 1;
    stopPoll();
    if (noticeTimer !== null) timers.clearTimer(noticeTimer);
    noticeTimer = null;
    stopOwner();
  }
  onCleanup(dispose);

  return {
    groups,
    setGroups,
    invites,
    selectedGroupId,
    detail,
    messages,
    setMessages,
    targetIds,
    setTargetIds,
    loading,
    error,
    setError,
    notice,
    showNotice,
    refreshList,
    refreshSelected,
    selectGroup,
    markRead,
    account: () => friendOwnerId(),
    epoch: () => epoch,
    alive,
    dispose,
  };
}

function mergeDetail(held: GroupDetail, next: GroupDetail): GroupDetail {
  const group = keepIfSame(held.group, next.group);
  const members = keepUnchanged(held.members, next.members, (member) => member.memberId);
  const invites = keepUnchanged(held.invites, next.invites, (invite) => invite.inviteId);
  const sameList = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((item, index) => item === b[index]);
  if (group === held.group && sameList(members, held.members) && sameList(invites, held.invites) && held.groupId === next.groupId) return held;
  return { groupId: next.groupId, group, members: sameList(members, held.members) ? held.members : members, invites: sameList(invites, held.invites) ? held.invites : invites };
}

export type GroupsCore = ReturnType<typeof createGroupsCore>;
