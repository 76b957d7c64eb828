// The open conversation of the friends workspace: its history in pages of 30 (one load at a time
// with one follow-up), the reader's position in it, and the read marks. Part of the controller;
// it reads the page-wide UI state and reports through the controller's error line.
//
// Every load captures the selection's generation and the controller's epoch and drops its answer
// when either moved: a late page of another conversation or account never reaches the list.
import { createSignal } from "solid-js";
import { friendCommand, normalizeFriendErrorCode } from "../bridge";
import { friendSendQueue } from "../pending";
import { isPlainRecord } from "../protocol";
import { setFriendUnreadCount } from "../unread/unreadCounter";
import { emptyHistory, HISTORY_PAGE, joinHistoryPage, readHistoryPage, type HeldHistory, type HistoryMode } from "./historyPaging";
import { friendMessageAnchor } from "./readingPosition";
import { BOTTOM, friendReadingStore, type ReadingPosition } from "./readingStore";
import type { FriendMessage } from "./records";
import { friendsUi } from "./uiState";

const SAVE_DELAY_MS = 120;

export interface ThreadDeps {
  /** The controller's epoch (raised on account switch and unmount). */
  epoch(): number;
  alive(at: number): boolean;
  /** The reading store's scope of the signed-in account, or null. */
  scope(): string | null;
  /** Whether the workspace frame is on screen. */
  onScreen(): boolean;
  reportError(failure: unknown): void;
  /** A page named the connection of its conversation. */
  takeConnection(conversation: string, connection: Record<string, unknown>): void;
  /** A read mark went through: the conversation has nothing unread. */
  conversationRead(conversation: string): void;
}

export const pageVisible = () => typeof document === "undefined" || document.visibilityState !== "hidden";
const pageFocused = () => typeof document === "undefined" || typeof document.hasFocus !== "function" || document.hasFocus();

/** Where the reader ended up after a scroll, measured by the view. */
export interface ScrollReport {
  position: ReadingPosition;
  /** Nearer than 100 px to the end of the list. */
  nearEnd: boolean;
  /** Nearer than 100 px to its start. */
  nearStart: boolean;
}

export function createFriendThread(deps: ThreadDeps) {
  const [history, setHistory] = createSignal<HeldHistory>(emptyHistory());
  const [position, setPosition] = createSignal<ReadingPosition>({ ...BOTTOM });
  const [restoreRequests, setRestoreRequests] = createSignal(0);
  const [loaded, setLoaded] = createSignal(false);

  let generation = 0;
  // The tracker follows the open conversation only once activated with its saved position: until
  // then its position is a placeholder that must never overwrite a saved one.
  let activated = false;
  let run: { generation: number; queued: HistoryMode | null; promise: Promise<void> } | null = null;
  let readCandidate = 0;
  let lastMarked = 0;
  let saveTimer: ReturnType<typeof setTimeout> | undefined;

  const openConversation = () => (friendsUi.selected && !friendsUi.me ? friendsUi.selected : null);
  const newerPending = () => history().after !== null;
  const requestRestore = () => setRestoreRequests((n) => n + 1);

  // ---- reading tracker ----
  function save(): void {
    clearTimeout(saveTimer);
    saveTimer = undefined;
    const conversation = openConversation();
    if (conversation && activated) friendReadingStore.save(deps.scope(), conversation, position());
  }

  function stickToBottom(): void {
    setPosition({ ...BOTTOM });
    requestRestore();
  }

  const reading = {
    position,
    /** Bumped whenever the view should put the reader back (bottom or anchor) in its next frame. */
    restoreRequests,
    /** The first page of the open conversation is in. */
    loaded,
    newerPending,
    olderPending: () => history().before !== null,
    /** The view measured a scroll: keep the position, mark read at the bottom, load the next pages. */
    report(report: ScrollReport): void {
      if (!openConversation() || !loaded()) return;
      setPosition(report.position);
      if (report.position.atBottom) markRead();
      if (report.nearEnd && newerPending()) void loadHistory("newer");
      if (report.nearStart && history().before !== null) void loadHistory("older");
      clearTimeout(saveTimer);
      saveTimer = setTimeout(save, SAVE_DELAY_MS);
    },
    save,
    stickToBottom,
  };

  // ---- read marks ----
  function markRead(): void {
    const conversation = openConversation();
    if (!conversation || !deps.onScreen() || !pageVisible() || !pageFocused()) return;
    if (newerPending() || !position().atBottom) return;
    const through = readCandidate;
    if (!(through > lastMarked)) return;
    const previous = lastMarked;
    lastMarked = through;
    const at = deps.epoch();
    const markedIn = generation;
    friendCommand("messages.read", { conversation, throughSeq: through }).then(
      (answer) => {
        if (!deps.alive(at)) return;
        setFriendUnreadCount(isPlainRecord(answer) ? answer.unreadCount : undefined);
        deps.conversationRead(conversation);
      },
      () => {
        // Forgotten, so the next trigger tries again.
        if (markedIn === generation && lastMarked === through) lastMarked = previous;
      },
    );
  }

  // ---- history ----
  async function fetchPage(conversation: string, cursor: Record<string, number>): Promise<unknown> {
    return friendCommand("messages.list", { conversation, limit: HISTORY_PAGE, ...cursor });
  }

  async function loadOnce(mode: HistoryMode, at: number, loadGeneration: number): Promise<void> {
    const conversation = openConversation();
    const current = () => deps.alive(at) && loadGeneration === generation && openConversation() === conversation;
    if (!conversation) return;
    const held = history();
    const first = !loaded();
    if (mode === "older" && (first || held.before === null)) return;
    if (mode === "newer" && (first || held.after === null)) return;
    if (mode === "refresh" && !first && held.after !== null) return;

    const saved = first && mode !== "latest" ? position() : null;
    const cursor: Record<string, number> = {};
    if (saved && !saved.atBottom && saved.seq > 0) cursor.around = saved.seq;
    else if (mode === "older") cursor.before = held.before!;
    else if (mode === "newer") cursor.after = held.after!;
    if (mode === "latest") stickToBottom();

    let forced = false;
    let answer: unknown;
    const fallBackToLatest = async () => {
      forced = true;
      stickToBottom();
      save(); // a reload must not look for the lost anchor again
      return fetchPage(conversation, {});
    };
    try {
      try {
        answer = await fetchPage(conversation, cursor);
      } catch (failure) {
        const refusable = cursor.around !== undefined || cursor.after !== undefined;
        if (!current() || !refusable || normalizeFriendErrorCode(failure) !== "invalid_request") throw failure;
        answer = await fallBackToLatest();
      }
      if (!current()) return;
      let page = readHistoryPage(answer);
      if (!forced && cursor.around !== undefined && !page.messages.some((message) => friendMessageAnchor(message) === saved!.key)) {
        // The saved anchor is gone (deleted, or never came back): read from the latest page.
        answer = await fallBackToLatest();
        if (!current()) return;
        page = readHistoryPage(answer);
      }
      friendSendQueue.reconcile(conversation, page.messages);
      const connection = isPlainRecord(answer) ? answer.connection : undefined;
      if (isPlainRecord(connection)) deps.takeConnection(conversation, connection);
      const joined = joinHistoryPage(history(), page, {
        mode: forced ? "latest" : mode,
        first,
        forced,
        atBottom: position().atBottom,
      });
      setHistory(joined);
      setLoaded(true);
      if (page.through !== null && page.through > readCandidate) readCandidate = page.through;
      requestRestore();
      markRead();
    } catch (failure) {
      if (current()) deps.reportError(failure);
    }
  }

  /** Loads a page of the open conversation; asking during a load queues one follow-up ("latest" wins). */
  function loadHistory(mode: HistoryMode = "refresh"): Promise<void> {
    if (!openConversation()) return Promise.resolve();
    if (run && run.generation === generation) {
      run.queued = run.queued === "latest" || mode === "latest" ? "latest" : mode;
      return run.promise;
    }
    const at = deps.epoch();
    const started = { generation, queued: null as HistoryMode | null, promise: Promise.resolve() };
    started.promise = (async () => {
      let next: HistoryMode | null = mode;
      while (next && deps.alive(at) && started.generation === generation) {
        started.queued = null;
        await loadOnce(next, at, started.generation);
        next = started.queued;
      }
    })().finally(() => {
      if (run === started) run = null;
    });
    run = started;
    return started.promise;
  }

  /** Forgets the held history, paging and read marks (a new selection or account). */
  function reset(): void {
    generation += 1;
    activated = false;
    run = null;
    readCandidate = 0;
    lastMarked = 0;
    clearTimeout(saveTimer);
    saveTimer = undefined;
    setHistory(emptyHistory());
    setLoaded(false);
    setPosition({ ...BOTTOM });
  }

  /** Opens `conversation` at its saved position (saved again, which also remembers it as open). */
  function activate(conversation: string): void {
    reset();
    setPosition(friendReadingStore.position(deps.scope(), conversation) ?? { ...BOTTOM });
    activated = true;
    save();
    requestRestore();
  }

  return {
    messages: (): readonly FriendMessage[] => history().messages,
    history,
    /** The view shows older messages while newer ones exist. */
    awayFromLatest: () => history().awayFromLatest,
    reading,
    loadHistory,
    markRead,
    activate,
    reset,
    stickToBottom,
    dispose(): void {
      save();
      generation += 1;
    },
  };
}

export type FriendThread = ReturnType<typeof createFriendThread>;
