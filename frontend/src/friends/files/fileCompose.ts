// The file composer of the open conversation: files chosen for the next message, their hashing
// and upload (one after another), and why files cannot be added. The chosen files live in the
// page-wide UI state per conversation, so they survive a remount and leave with an account switch.
import { createSignal, onCleanup } from "solid-js";
import { pickFilePath } from "../../foundation/bridge";
import { onOwnerChange } from "../../foundation/engine/owner";
import { isPlainRecord } from "../protocol";
import { FRIEND_ATTACHMENT_MAX_BYTES } from "../protocol/sizes";
import type { ChosenFile } from "../workspace/sendPayload";
import { friendsUi, setFriendsUi } from "../workspace/uiState";
import { friendFileRequest } from "./fileBridge";
import { MEDIA_ACCEPT, MEDIA_EXTENSIONS, MEDIA_FILTER_NAME, uploadKindOf } from "./fileKinds";
import { fileErrorTextKey, fileText, type FileTextKey } from "./fileTexts";
import { uploadFriendFile } from "./uploadFriendFile";

export const MAX_FILES_PER_MESSAGE = 8;
const GIB = 1024 ** 3;

export interface ComposedFile extends ChosenFile {
  kind: string;
  mime: string;
  progress: number;
  error?: string;
}

export interface FileComposeDeps {
  conversation(): string | null;
  /** The conversation's attachment limit (1 or 10 GiB). */
  limit(): number;
  enabled(): boolean;
  replying(): boolean;
  /** The thread can be written to (the owner shares it). */
  shared(): boolean;
  language(): string;
  upload?: typeof uploadFriendFile;
  /** The page's own file chooser (used outside the shell). */
  choosePageFiles?: (media: boolean) => Promise<File[]>;
}

/** Opens the browser's file chooser; resolves with the chosen files (none when cancelled). */
export function choosePageFiles(media: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    if (media) input.accept = MEDIA_ACCEPT;
    input.addEventListener("change", () => resolve([...(input.files ?? [])]), { once: true });
    input.addEventListener("cancel", () => resolve([]), { once: true });
    input.click();
  });
}

export function createFileCompose(deps: FileComposeDeps) {
  const [errorKey, setErrorKey] = createSignal<FileTextKey | null>(null);
  const uploads = new Map<string, AbortController>();
  let queue: Promise<void> = Promise.resolve();
  const upload = deps.upload ?? uploadFriendFile;

  const maxBytes = () => Math.min(FRIEND_ATTACHMENT_MAX_BYTES, deps.limit());
  const limitGiB = () => Math.round(maxBytes() / GIB);
  const filesOf = (conversation: string) => (friendsUi.files[conversation] ?? []) as ComposedFile[];
  const chosen = () => {
    const conversation = deps.conversation();
    return conversation ? filesOf(conversation) : [];
  };
  const allowed = () => deps.enabled() && !deps.replying() && deps.shared();
  const reason = (): FileTextKey => (!deps.enabled() ? "unavailable" : deps.replying() ? "reply" : "unshared");
  const ready = () => chosen().every((file) => file.state === "ready");

  function patch(conversation: string, key: string, change: Partial<ComposedFile>): void {
    setFriendsUi("files", conversation, (list = []) => (list as ComposedFile[]).map((file) => (file.key === key ? { ...file, ...change } : file)));
  }
  function append(conversation: string, files: ComposedFile[]): void {
    setFriendsUi("files", conversation, (list = []) => [...(list as ComposedFile[]), ...files]);
  }

  /** Refuses (with the text shown) when files cannot join the message; true when they can. */
  function admits(count: number, sizes: readonly number[]): boolean {
    if (!allowed()) return setErrorKey(reason()), false;
    if (chosen().length + count > MAX_FILES_PER_MESSAGE) return setErrorKey("tooMany"), false;
    if (sizes.some((size) => size > maxBytes())) return setErrorKey("tooLarge"), false;
    return true;
  }

  function uploadOne(conversation: string, entry: ComposedFile, file: File): void {
    const control = new AbortController();
    uploads.set(entry.key, control);
    queue = queue.then(async () => {
      if (control.signal.aborted) return;
      try {
        const done = await upload(file, control.signal, (phase, fraction) => patch(conversation, entry.key, { state: phase, progress: fraction }));
        if (!control.signal.aborted) patch(conversation, entry.key, { state: "ready", progress: 1, uploadId: done.uploadId });
      } catch (failure) {
        if (control.signal.aborted) return;
        const key = fileErrorTextKey(failure);
        patch(conversation, entry.key, { state: "failed", error: key });
        setErrorKey(key);
      } finally {
        uploads.delete(entry.key);
      }
    });
  }

  /** Adds page files: refused as a whole when not allowed, too many or any too large. */
  function add(files: readonly File[]): boolean {
    const conversation = deps.conversation();
    if (!conversation || files.length === 0) return false;
    if (!admits(files.length, files.map((file) => file.size))) return false;
    setErrorKey(null);
    const entries = files.map((file): ComposedFile => ({ key: crypto.randomUUID(), name: file.name, ...uploadKindOf(file.name), size: file.size, state: "hashing", progress: 0 }));
    append(conversation, entries);
    entries.forEach((entry, index) => uploadOne(conversation, entry, files[index]!));
    return true;
  }

  /** The file button (or the media button): the shell's dialog and the daemon's inspection, else the page's chooser. */
  async function pick(media = false): Promise<void> {
    const conversation = deps.conversation();
    if (!conversation) return;
    if (!allowed()) return void setErrorKey(reason());
    if (chosen().length >= MAX_FILES_PER_MESSAGE) return void setErrorKey("tooMany");
    const title = fileText(deps.language(), "choose");
    const path = await pickFilePath({ title, filters: media ? [{ name: MEDIA_FILTER_NAME, extensions: [...MEDIA_EXTENSIONS] }] : undefined });
    if (path === undefined) {
      const files = await (deps.choosePageFiles ?? choosePageFiles)(media);
      if (files.length) add(files);
      return;
    }
    if (path === null || deps.conversation() !== conversation) return;
    try {
      const inspected = await friendFileRequest("files/inspect", { path });
      if (!isPlainRecord(inspected)) throw new Error("friend_attachment_source_invalid");
      const name = typeof inspected.name === "string" && inspected.name ? inspected.name : (path.split(/[\\/]/).pop() ?? path);
      const size = typeof inspected.size === "number" && Number.isSafeInteger(inspected.size) && inspected.size >= 0 ? inspected.size : NaN;
      if (Number.isNaN(size)) throw new Error("friend_attachment_source_invalid");
      if (deps.conversation() !== conversation || !admits(1, [size])) return;
      const typed = uploadKindOf(name);
      setErrorKey(null);
      append(conversation, [{
        key: crypto.randomUUID(), name, size, path: typeof inspected.path === "string" ? inspected.path : path,
        kind: typeof inspected.kind === "string" ? inspected.kind : typed.kind, mime: typeof inspected.mime === "string" ? inspected.mime : typed.mime,
        state: "ready", progress: 1,
      }]);
    } catch (failure) {
      setErrorKey(fileErrorTextKey(failure));
    }
  }

  function remove(key: string): void {
    uploads.get(key)?.abort();
    uploads.delete(key);
    const conversation = deps.conversation();
    if (!conversation) return;
    setFriendsUi("files", conversation, (list = []) => (list as ComposedFile[]).filter((file) => file.key !== key));
    if (filesOf(conversation).every((file) => file.state !== "failed")) setErrorKey(null);
  }

  function abortAll(): void {
    for (const control of uploads.values()) control.abort();
    uploads.clear();
    queue = Promise.resolve();
  }

  const stopOwner = onOwnerChange(() => {
    abortAll();
    setErrorKey(null);
  });
  onCleanup(() => {
    stopOwner();
    const unfinished = [...uploads.keys()];
    abortAll();
    if (!unfinished.length) return;
    for (const [conversation, list] of Object.entries(friendsUi.files)) {
      for (const file of list as ComposedFile[]) {
        if (unfinished.includes(file.key)) patch(conversation, file.key, { state: "failed", error: "failedHint" });
      }
    }
  });

  return {
    chosen,
    /** The text of the last refusal or failure, in the interface language. */
    error: () => {
      const key = errorKey();
      return key ? fileText(deps.language(), key, limitGiB()) : null;
    },
    errorKey,
    pick,
    add,
    remove,
    ready,
    allowed,
    reason,
    maxBytes,
    clearError: () => setErrorKey(null),
  };
}

export type FileCompose = ReturnType<typeof createFileCompose>;
