// What both composers share: the text and attachments with their draft, the input history and its
// browsing, the upload queue, the sketch hand-over, the slash popup's state and the key handling.
// The composers add their own sending, toolbar and context.
import { batch, createEffect, createMemo, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import { clipboardSourcePaths, createAttachmentQueue, MAX_ATTACHMENTS, type AttachmentQueue } from "../../../foundation/attachments";
import { agentBaseUrl } from "../../../foundation/bridge";
import { agentApi } from "../../../foundation/engine";
import { translate } from "../../../foundation/i18n";
import { showToast } from "../../../foundation/ui/toast";
import type { PromptAttachment } from "../../attachments/types";
import { sketchpadSeam } from "../../seams";
import type { MentionFieldHandle } from "../mentions";
import { chooseSlashEntry, slashQueryAt, type SlashActionId, type SlashEntry, type SlashScope } from "../slash";
import { toastAttachmentError } from "./attachmentToasts";
import { hasDraftContent, readComposerDraft, removeComposerDraft, writeComposerDraft, type DraftContent } from "./drafts";
import { browseInputHistory, IDLE_HISTORY_CURSOR, readInputHistory, recordInputHistory, type InputHistoryCursor } from "./inputHistory";

export interface ComposerCoreOptions {
  draftKey: Accessor<string>;
  historyKey: Accessor<string>;
  /** Content to start with instead of the stored draft. */
  initial?: DraftContent | null;
  /** Text to start with instead of the stored draft's text (attachments still come from it). */
  initialText?: string | null;
  /** No files are taken while true. */
  sending: Accessor<boolean>;
  /** Every change of the text, after the draft is written. */
  onText?: (text: string) => void;
}

export interface ComposerCore {
  text: Accessor<string>;
  setText(text: string): void;
  attachments: Accessor<PromptAttachment[]>;
  setAttachments(attachments: PromptAttachment[]): void;
  removeAttachment(index: number): void;
  /** Uploads in progress. */
  uploads: Accessor<number>;
  dragOver: Accessor<boolean>;
  setDragOver(over: boolean): void;
  addFiles(files: readonly File[], fromClipboard?: boolean): void;
  /** Drops running uploads (the message went out or was cleared). */
  cancelUploads(): void;
  field: Accessor<MentionFieldHandle | undefined>;
  setField(field: MentionFieldHandle): void;
  caret: Accessor<number>;
  trackCaret(): void;
  /** Replaces the selection with text and puts the caret after it. */
  insertAtCaret(text: string): void;
  /** Focuses the field with the caret at the end. */
  focusEnd(): void;
  removeDraft(): void;
  recordHistory(text: string): void;
  endBrowsing(): void;
  /** ArrowUp / ArrowDown over the input history; true when it took the key. */
  historyKey(event: KeyboardEvent): boolean;
  /** The slash query before the caret, or null; null too after Escape until the text changes. */
  slashQuery: Accessor<string | null>;
  closeSlash(): void;
  /** Opens the popup again for the query before the caret. */
  openSlash(): void;
  highlight: Accessor<number>;
  setHighlight(index: number): void;
  /** Applies a chosen entry to the text; answers the action to run now, or null. */
  applySlashChoice(entry: SlashEntry, scope: SlashScope): SlashActionId | null;
  /** Popup keys over the rows shown; true when it took the key. */
  slashKey(event: KeyboardEvent, rows: readonly SlashEntry[], choose: (entry: SlashEntry) => void): boolean;
}

export function createComposerCore(options: ComposerCoreOptions): ComposerCore {
  const stored = options.initial === undefined || options.initial === null ? readComposerDraft(untrack(options.draftKey)) : null;
  const start: DraftContent = options.initial ?? stored ?? { text: "", attachments: [] };
  const [text, setTextSignal] = createSignal(options.initialText || start.text);
  const [attachments, setAttachmentsSignal] = createSignal<PromptAttachment[]>([...start.attachments]);
  const [uploads, setUploads] = createSignal(0);
  const [dragOver, setDragOver] = createSignal(false);
  const [field, setField] = createSignal<MentionFieldHandle>();
  const [caret, setCaret] = createSignal(0);
  const [slashClosed, setSlashClosed] = createSignal(false);
  const [highlight, setHighlight] = createSignal(0);
  let cursor: InputHistoryCursor = IDLE_HISTORY_CURSOR;
  let browsingFill = false;

  const persist = () => writeComposerDraft(untrack(options.draftKey), { text: untrack(text), attachments: untrack(attachments) });

  function setText(next: string): void {
    if (next === untrack(text)) return;
    if (!browsingFill) cursor = IDLE_HISTORY_CURSOR;
    batch(() => {
      setTextSignal(next);
      setSlashClosed(false);
      setHighlight(0);
    });
    persist();
    options.onText?.(next);
  }

  function setAttachments(next: PromptAttachment[]): void {
    setAttachmentsSignal(next);
    persist();
  }

  // A new draft key (another workspace): the content is kept under the old key, the new key's
  // draft, when it holds anything, takes the field.
  createEffect(
    on(
      options.draftKey,
      (key, previous) => {
        if (previous === undefined) return;
        writeComposerDraft(previous, { text: untrack(text), attachments: untrack(attachments) });
        const next = readComposerDraft(key);
        if (hasDraftContent(next)) {
          batch(() => {
            setTextSignal(next.text);
            setAttachmentsSignal(next.attachments);
          });
          options.onText?.(next.text);
        }
      },
      { defer: false },
    ),
  );

  // --- uploads -----------------------------------------------------------------------------
  const scope = createMemo(() => `${options.draftKey()}\0${agentBaseUrl()}`);
  const queue: AttachmentQueue = createAttachmentQueue({
    count: () => untrack(attachments).length,
    append: (attachment) => setAttachments([...untrack(attachments), attachment]),
    error: toastAttachmentError,
    pending: setUploads,
    scope: () => `${untrack(options.draftKey)}\0${agentBaseUrl()}`,
    upload: (file, signal) => agentApi.uploadPromptAttachment!(file, { signal }) as Promise<PromptAttachment>,
  });
  createEffect(
    on(
      scope,
      () => {
        queue.cancel();
        setDragOver(false);
      },
      { defer: true },
    ),
  );
  onCleanup(() => queue.dispose());

  function addFiles(files: readonly File[], fromClipboard = false): void {
    if (files.length === 0 || untrack(options.sending)) return;
    queue.add(files, fromClipboard ? { sourcePaths: clipboardSourcePaths } : {});
  }

  // A finished sketch waiting in the sketchpad's slot comes here when there is room.
  createEffect(() => {
    const handOver = sketchpadSeam.get();
    if (!handOver.waiting()) return;
    untrack(() => {
      const picture = handOver.take();
      if (!picture) return;
      if (attachments().length + uploads() < MAX_ATTACHMENTS) {
        setAttachments([...attachments(), { mime: picture.mime, name: picture.name, url: picture.url, size: picture.size }]);
      } else {
        showToast(translate("sketchpad.attachFull"), "warning");
      }
    });
  });

  // --- field -------------------------------------------------------------------------------
  const trackCaret = () => {
    const handle = field();
    if (handle) setCaret(handle.selectionEnd);
  };

  function placeCaret(at: number): void {
    const handle = field();
    if (!handle) return;
    handle.setSelectionRange(at, at);
    setCaret(at);
  }

  function insertAtCaret(piece: string): void {
    const handle = field();
    const current = untrack(text);
    if (!handle) return setText(current + piece);
    const startAt = Math.min(handle.selectionStart, current.length);
    const endAt = Math.min(Math.max(handle.selectionEnd, startAt), current.length);
    handle.value = current.slice(0, startAt) + piece + current.slice(endAt);
    placeCaret(startAt + piece.length);
  }

  function focusEnd(): void {
    const handle = field();
    if (!handle) return;
    handle.focus();
    placeCaret(untrack(text).length);
  }

  // --- history -----------------------------------------------------------------------------
  function historyKey(event: KeyboardEvent): boolean {
    if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return false;
    if (event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return false;
    const history = readInputHistory(untrack(options.historyKey));
    const step = browseInputHistory(history, cursor, event.key === "ArrowUp" ? "up" : "down", untrack(text));
    if (!step) return false;
    event.preventDefault();
    browsingFill = true;
    try {
      setText(step.text);
    } finally {
      browsingFill = false;
    }
    cursor = step.cursor;
    queueMicrotask(() => placeCaret(step.text.length));
    return true;
  }

  // --- slash popup -------------------------------------------------------------------------
  const slashQuery = createMemo(() => (slashClosed() ? null : slashQueryAt(text(), caret())));

  function slashKey(event: KeyboardEvent, rows: readonly SlashEntry[], choose: (entry: SlashEntry) => void): boolean {
    if (slashQuery() === null || rows.length === 0) return false;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp": {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        setHighlight((index) => Math.max(0, Math.min(rows.length - 1, index + step)));
        return true;
      }
      case "Enter":
      case "Tab":
        if (event.shiftKey && event.key === "Enter") return false;
        event.preventDefault();
        choose(rows[Math.min(highlight(), rows.length - 1)]!);
        return true;
      case "Escape":
        event.preventDefault();
        setSlashClosed(true);
        return true;
    }
    return false;
  }

  function applySlashChoice(entry: SlashEntry, scope: SlashScope): SlashActionId | null {
    const choice = chooseSlashEntry(entry, untrack(text), untrack(caret), scope);
    if (!choice) return null;
    setText(choice.text);
    if (choice.kind === "insert") {
      setCaret(choice.caret);
      queueMicrotask(() => placeCaret(choice.caret));
      return null;
    }
    setSlashClosed(true);
    return choice.id;
  }

  return {
    text,
    setText,
    attachments,
    setAttachments,
    removeAttachment: (index) => setAttachments(untrack(attachments).filter((_, at) => at !== index)),
    uploads,
    dragOver,
    setDragOver,
    addFiles,
    cancelUploads: () => queue.cancel(),
    field,
    setField,
    caret,
    trackCaret,
    insertAtCaret,
    focusEnd,
    removeDraft: () => removeComposerDraft(untrack(options.draftKey)),
    recordHistory: (sent) => recordInputHistory(untrack(options.historyKey), sent),
    endBrowsing: () => void (cursor = IDLE_HISTORY_CURSOR),
    historyKey,
    slashQuery,
    closeSlash: () => setSlashClosed(true),
    openSlash: () => setSlashClosed(false),
    highlight,
    setHighlight,
    slashKey,
    applySlashChoice,
  };
}
