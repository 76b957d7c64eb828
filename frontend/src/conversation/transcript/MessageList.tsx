// `MessageList`: the session transcript as a virtualised list. It follows the bottom while the
// reader is there, loads older pages at the top without moving what is on screen, keeps the
// reading position across remounts and hidden spells, and keeps the reader's place when a row
// opens or closes near the end (the tail spacer's cushion).
import { createEffect, createMemo, createSignal, on, onCleanup, onMount, Show, untrack, type JSX } from "solid-js";
import type { CacheSnapshot } from "virtua";
import { Virtualizer, type VirtualizerHandle } from "virtua/solid";
import ArrowDown from "lucide-solid/icons/arrow-down";
import LoaderCircle from "lucide-solid/icons/loader-circle";
import { translate } from "../../foundation/i18n/translate";
import { settingsStore } from "../../foundation/settings";
import { readPath } from "../../foundation/settings/paths";
import { Button } from "../../foundation/ui";
import type { SessionRuntimeStore } from "../session/sessionRuntimeStore";
import { buildRows } from "./buildRows";
import { ListContext } from "./listContext";
import { rowMessageId, type TranscriptRow } from "./rowTypes";
import { RowView } from "./RowView";

export const FOLLOW_DISTANCE = 80;
export const OLDER_PAGE_DISTANCE = 120;
export const TAIL_SPACER_HEIGHT = 64;
/** Six rows of overscan, at a typical row height. */
export const OVERSCAN_PX = 6 * 72;

export interface MessageListProps {
  store: SessionRuntimeStore;
  /** Keeps the busy row while true (the subagent view, while its subagent runs). */
  tailBusy?: boolean;
  /** Receives the list's jump: scrolls a message's row to the top and stops following. */
  registerJump?: (jump: (messageId: string) => void) => void;
  class?: string;
}

/** Rows of the transcript itself, not the pending zone, busy row or spacer appended after it. */
const isTranscriptRow = (row: TranscriptRow) => row.type !== "tail-spacer" && row.type !== "busy" && row.type !== "pending-zone";

/** Measured sizes per store, so a remount lands where the reader left without re-estimating. */
const savedLayouts = new WeakMap<SessionRuntimeStore, { cache: CacheSnapshot; length: number }>();

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const twoFrames = async () => {
  await nextFrame();
  await nextFrame();
};

export function MessageList(props: MessageListProps): JSX.Element {
  const store = props.store;
  let scroller!: HTMLDivElement;
  let handle: VirtualizerHandle | undefined;

  // ---- rows ----
  let previousRows: TranscriptRow[] = [];
  const computed = createMemo(() => {
    const board = store.internals.board;
    for (const key of ["structure", "tools", "interactions", "pending", "subagents"] as const) board.track(key);
    for (const key of ["verbosity", "expandAll", "busy", "sending", "compacting", "todos"] as const) board.track(`scalar:${key}`);
    const built = buildRows(store.internals.state, { groupOverride: store.groupOverride, tailBusy: props.tailBusy ?? false }, previousRows);
    const unchanged = built.length === previousRows.length && built.every((row, index) => row === previousRows[index]);
    const rows = unchanged ? previousRows : built;
    // Rows added before the first transcript row (an older page) keep the view where it was.
    const oldFirst = previousRows.find(isTranscriptRow)?.id;
    const shift = oldFirst !== undefined && rows.find(isTranscriptRow)?.id !== oldFirst && rows.some((row) => row.id === oldFirst);
    previousRows = rows;
    return { rows, shift };
  }, undefined, { equals: (a, b) => a.rows === b.rows && a.shift === b.shift });
  const rows = () => computed().rows;
  const hasContentRows = () => rows().some((row) => row.type !== "tail-spacer");

  // ---- follow mode, cushion and reading position ----
  const [following, setFollowing] = createSignal(store.scrollTop <= 0);
  const [cushion, setCushion] = createSignal(0);
  const [hidden, setHidden] = createSignal(false);
  let toggleSeq = 0;
  let toggling = 0;
  /** Where the reader is while not following: the row at the view's top edge and how far into it. */
  let readerAnchor: { id: string; within: number } | undefined;
  /** The offset and the distance to the end as the list last saw them (a scroll event or its own write). */
  let seen = { top: 0, below: 0 };
  let topMessageId: string | undefined;
  /** The first position (the end, or the restored offset) has been taken. */
  let positioned = false;

  const viewport = () => scroller?.clientHeight ?? 0;
  /** How far the content reaches below the viewport, not counting the cushion. */
  const distanceBelow = () => scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop - cushion();
  const atScrollEnd = () => scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop <= 1;
  const indexOfRow = (id: string) => rows().findIndex((row) => row.id === id);

  function noteSeen(): void {
    seen = { top: scroller.scrollTop, below: distanceBelow() };
  }

  function noteReaderAnchor(): void {
    if (!handle) return;
    const top = scroller.scrollTop;
    const index = handle.findItemIndex(top);
    const row = rows()[index];
    readerAnchor = row ? { id: row.id, within: top - handle.getItemOffset(index) } : undefined;
  }

  /** Plain offset writes only: virtua's imperative scrolls keep re-applying their target on every
   * measurement until the sizes are quiet for a while, which while a reply streams is never, and
   * would override a reader who scrolls meanwhile. */
  function writeScrollTop(offset: number): void {
    scroller.scrollTop = offset;
    noteSeen();
  }

  function scrollToEnd(): void {
    if (!scroller) return;
    writeScrollTop(scroller.scrollHeight);
  }

  /** Puts a row's offset `within` at the view's top edge and keeps it there while sizes settle. */
  function showRow(index: number, within: number): void {
    if (!handle || index < 0) return;
    writeScrollTop(handle.getItemOffset(index) + within);
    noteReaderAnchor();
  }

  /** Rows resized or arrived while the reader is away from the end: the row they were reading stays
   * where it was. The list's own scroll compensation keeps the distance to the end for a while
   * after an older page was added above, so a reply growing below would otherwise pull the view. */
  function holdReadingPosition(): void {
    if (following() || toggling > 0 || hidden() || !positioned || !handle || !readerAnchor) return;
    const index = indexOfRow(readerAnchor.id);
    if (index < 0) return noteReaderAnchor();
    const target = handle.getItemOffset(index) + readerAnchor.within;
    if (Math.abs(scroller.scrollTop - target) >= 1) writeScrollTop(target);
  }

  /** A reader's scroll can land after the list decided to follow and before the scroll event tells
   * it: an offset that dropped while the end did not come nearer is theirs, and it wins. */
  function noticeUnseenScroll(): void {
    if (!following()) return;
    const up = seen.top - scroller.scrollTop;
    if (up < 1 || atScrollEnd()) return;
    if (seen.below + up > FOLLOW_DISTANCE) {
      setFollowing(false);
      noteSeen();
      noteReaderAnchor();
    }
  }

  function noteTopMessage(): void {
    const top = scroller.getBoundingClientRect().top;
    for (const element of scroller.querySelectorAll<HTMLElement>("[data-message-id]")) {
      if (element.getBoundingClientRect().bottom > top) {
        topMessageId = element.dataset.messageId;
        return;
      }
    }
  }

  function maybeLoadOlder(): void {
    if (!store.nextCursor() || store.loadingOlder() || store.olderLoadFailed() || store.loadingInitial()) return;
    void store.loadOlder().catch(() => {});
  }

  function onScroll(): void {
    // Until the list has taken its first position, scroll events are the list's own.
    if (!positioned || hidden() || viewport() === 0) return;
    const offset = scroller.scrollTop;
    if (toggling === 0) {
      const near = distanceBelow() <= FOLLOW_DISTANCE;
      // Only a reader scrolling up stops following. The event of the list's own scroll to the end
      // can arrive after the content grew again (a paragraph, a card), which leaves the end far
      // below an offset that did not move; the list follows that growth next. So can the event of
      // the browser pulling the offset back a few pixels when the content shrank for a moment (a
      // picture's placeholder giving way): a drop counts as the reader's only once it takes the
      // view farther than the follow distance from where the end was.
      if (near) setFollowing(true);
      else if (offset < seen.top - 1 && seen.below + (seen.top - offset) > FOLLOW_DISTANCE) setFollowing(false);
    }
    noteSeen();
    noteReaderAnchor();
    noteTopMessage();
    if (offset < OLDER_PAGE_DISTANCE) maybeLoadOlder();
  }

  /** A row is about to open or close: keep the reader's offset once it has settled. */
  function noteToggle(): void {
    const before = scroller.scrollTop;
    const seq = ++toggleSeq;
    toggling += 1;
    void twoFrames().then(() => {
      toggling -= 1;
      if (seq !== toggleSeq || !handle) return;
      // The browser pulls the offset to the new end when a closing row shortens the content; a
      // reader who scrolled meanwhile is elsewhere and stays there.
      const clamped = scroller.scrollTop < before && atScrollEnd();
      const content = scroller.scrollHeight - cushion();
      setCushion(Math.max(0, before - (content - viewport())));
      if (clamped) writeScrollTop(before);
      // A row opened near the end pushes the end away: the reader stays, so follow only when still near it.
      setFollowing(distanceBelow() <= FOLLOW_DISTANCE);
      noteSeen();
      noteReaderAnchor();
    });
  }

  function settleAfterChange(shifted = false): void {
    if (toggling > 0 || hidden()) return;
    noticeUnseenScroll();
    if (following()) {
      if (cushion() !== 0) setCushion(0);
      scrollToEnd();
    } else if (shifted) {
      holdReadingPosition();
    }
    fillShortContent();
  }

  function fillShortContent(): void {
    if (!positioned || !handle || viewport() === 0) return;
    if (scroller.scrollHeight - cushion() <= viewport()) maybeLoadOlder();
  }

  /** The last transcript row and its measured height, to tell when it grows. */
  let lastRow = { id: "", size: 0 };
  function onResize(): void {
    if (!handle) return;
    // Runs right after the list applied its own compensation for the new sizes.
    holdReadingPosition();
    const list = rows();
    let index = list.length - 1;
    while (index >= 0 && list[index]!.type === "tail-spacer") index -= 1;
    const current = index >= 0 ? { id: list[index]!.id, size: handle.getItemSize(index) } : { id: "", size: 0 };
    if (current.id === lastRow.id && current.size === lastRow.size) return;
    lastRow = current;
    queueMicrotask(() => settleAfterChange());
  }

  // Rows changed: follow the end (not for toggles, which keep the reader's place).
  createEffect(on(computed, (value) => queueMicrotask(() => settleAfterChange(value.shift)), { defer: true }));
  // A finished load may leave the content still too short, or the reader still near the top (the
  // offset did not move, so no scroll event will ask again): then the next page comes.
  createEffect(on(() => store.loadingOlder(), (loading) => !loading && queueMicrotask(afterOlderPage), { defer: true }));
  function afterOlderPage(): void {
    fillShortContent();
    if (positioned && !hidden() && handle && viewport() > 0 && scroller.scrollTop < OLDER_PAGE_DISTANCE) {
      // After the list has applied the page's shift, so the offset read is the shifted one.
      void twoFrames().then(() => {
        if (handle && !hidden() && scroller.scrollTop < OLDER_PAGE_DISTANCE) maybeLoadOlder();
      });
    }
  }

  // The user sent a prompt: whatever they were reading, the list follows the new turn from here.
  // A prompt sent while no turn runs is a transcript row at once (the send's start time tells);
  // one queued behind a running turn, or sent to a view-mode session, waits as a pending one.
  function followNewTurn(): void {
    if (!handle) return;
    setFollowing(true);
    setCushion(0);
    queueMicrotask(scrollToEnd);
  }
  createEffect(on(() => store.sendingSince(), (since, before) => since !== null && since !== before && followNewTurn(), { defer: true }));
  let knownPending = new Set(untrack(() => store.pendingUsersList()).map((message) => message.id));
  createEffect(on(() => store.pendingUsersList(), (pending) => {
    const sent = pending.some((message) => !knownPending.has(message.id));
    knownPending = new Set(pending.map((message) => message.id));
    if (sent) followNewTurn();
  }, { defer: true }));

  // The interface font size changed: two frames later, back to the end or to the message that was on top.
  createEffect(on(() => readPath(settingsStore(), "display.fontSize"), () => {
    const wasFollowing = following();
    const top = topMessageId;
    void twoFrames().then(() => {
      if (!handle) return;
      if (wasFollowing) return scrollToEnd();
      if (top !== undefined) showRow(rows().findIndex((row) => rowMessageId(row) === top), 0);
    });
  }, { defer: true }));

  function jump(messageId: string): void {
    const index = rows().findIndex((row) => rowMessageId(row) === messageId);
    if (index < 0 || !handle) return;
    setFollowing(false);
    showRow(index, 0);
  }

  onMount(() => {
    props.registerJump?.(jump);
    const observer = new ResizeObserver(() => {
      const height = scroller.clientHeight;
      if (height === 0) return void setHidden(true);
      if (!hidden()) return;
      setHidden(false);
      requestAnimationFrame(() => {
        if (!handle) return;
        if (following()) scrollToEnd();
        else if (readerAnchor) showRow(indexOfRow(readerAnchor.id), readerAnchor.within);
      });
    });
    observer.observe(scroller);
    // Any growth of the content while following ends at the end, also one the list's own item
    // measurements do not report as the last row's (the cushion alone changes nothing).
    let contentHeight = 0;
    const content = new ResizeObserver(() => {
      const height = scroller.scrollHeight - cushion();
      if (height === contentHeight) return;
      contentHeight = height;
      if (positioned && following()) queueMicrotask(() => settleAfterChange());
    });
    if (scroller.firstElementChild) content.observe(scroller.firstElementChild);
    onCleanup(() => content.disconnect());
    scroller.addEventListener("scroll", onScroll, { passive: true });
    onCleanup(() => scroller.removeEventListener("scroll", onScroll));
    onCleanup(() => observer.disconnect());
    const restore = store.scrollTop;
    requestAnimationFrame(() => {
      if (!handle) return;
      if (restore > 0) writeScrollTop(restore);
      else scrollToEnd();
      requestAnimationFrame(() => {
        positioned = true;
        noteSeen();
        noteReaderAnchor();
        fillShortContent();
      });
    });
  });

  onCleanup(() => {
    if (!handle) return;
    store.scrollTop = following() ? 0 : handle.scrollOffset;
    savedLayouts.set(store, { cache: handle.cache, length: untrack(rows).length });
  });

  const saved = savedLayouts.get(store);
  const initialCache = saved && saved.length === untrack(rows).length ? saved.cache : undefined;

  const context = { store, noteToggle };
  return (
    <ListContext.Provider value={context}>
      <div class={`tovu-message-list relative flex min-h-0 flex-1 flex-col ${props.class ?? ""}`} data-message-list data-following={following()}>
        <Show when={store.loadingOlder() || store.olderLoadFailed()}>
          <div class="absolute inset-x-0 top-1 z-10 flex justify-center" data-older-state>
            <Show when={store.olderLoadFailed()} fallback={
              <span class="flex items-center gap-1.5 rounded-full bg-panel-2 px-3 py-1 text-xs text-muted">
                <LoaderCircle class="h-3 w-3 animate-spin" aria-hidden="true" />
                {translate("session.loadingOlder")}
              </span>
            }>
              <span class="flex items-center gap-2 rounded-full bg-panel-2 px-3 py-1 text-xs text-danger">
                {translate("session.loadOlderFailed")}
                <Button size="sm" variant="ghost" onClick={() => void store.loadOlder().catch(() => {})}>{translate("common.retry")}</Button>
              </span>
            </Show>
          </div>
        </Show>
        <Show when={!hasContentRows()}>
          <div class="absolute inset-0 flex items-center justify-center text-sm text-muted" data-list-state>
            <Show when={store.loadingInitial()} fallback={translate("session.empty")}>
              <span class="flex items-center gap-2"><LoaderCircle class="h-4 w-4 animate-spin" aria-hidden="true" />{translate("session.loadingMessages")}</span>
            </Show>
          </div>
        </Show>
        <div ref={scroller} class="tovu-message-scroller min-h-0 flex-1 overflow-y-auto overflow-x-hidden" style={{ "overflow-anchor": "none" }} data-message-scroller>
          <Virtualizer
            ref={(value) => value && (handle = value)}
            data={rows()}
            shift={computed().shift}
            bufferSize={OVERSCAN_PX}
            cache={initialCache}
            onResize={onResize}
          >
            {(row) =>
              row.type === "tail-spacer"
                ? <div data-row-id={row.id} data-tail-spacer style={{ height: `${TAIL_SPACER_HEIGHT + cushion()}px` }} />
                : <RowView row={row} />}
          </Virtualizer>
        </div>
        <Show when={!following() && hasContentRows()}>
          <button
            type="button"
            class="absolute bottom-4 left-1/2 z-10 flex -translate-x-1/2 items-center gap-1 rounded-full bg-elevated px-3 py-1.5 text-xs text-fg shadow-lg ring-1 ring-white/10 hover:bg-panel-3"
            data-back-to-bottom
            onClick={() => {
              setFollowing(true);
              setCushion(0);
              scrollToEnd();
            }}
          >
            <ArrowDown class="h-3.5 w-3.5" aria-hidden="true" />
            {translate("session.backToBottom")}
          </button>
        </Show>
      </div>
    </ListContext.Provider>
  );
}
