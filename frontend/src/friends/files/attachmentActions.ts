// What an attachment in a bubble offers: its status label, the transfer actions sent to the
// daemon, and open, reveal and save. Opening and revealing a path only make sense when the
// daemon runs on this machine, so they are offered for a loopback daemon alone.
import { daemonBaseUrl, isLoopbackHostname, pickSaveFilePath } from "../../foundation/bridge";
import { isPlainRecord } from "../protocol";
import { friendFileSeam } from "../seams";
import { attachmentStreamUrl, rememberSavedPath, savedPathOf, type AttachmentRef, type BlobUrls } from "./attachmentStream";
import { friendFileContent, friendFileRequest } from "./fileBridge";
import { fileErrorTextKey, fileText, type FileTextKey } from "./fileTexts";

export interface MessageAttachment {
  id: string;
  name: string;
  kind?: string;
  mime?: string;
  size: number;
  sha256?: string;
}

export interface AttachmentState {
  state?: string;
  receivedBytes?: number;
  error?: string;
}

const SHOWN_STATES = new Set(["cleared", "available", "hashing", "uploading", "ready", "sending", "receiving", "waiting", "queued", "paused", "failed", "cancelled", "pending", "prepared"]);
const WAITING_KINDS = new Set(["person.text", "agent.receipt", "owner.receipt"]);

/** The attachments of a message that are well-formed enough to show. */
export function messageAttachments(value: unknown): MessageAttachment[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (item): item is MessageAttachment =>
      isPlainRecord(item) && typeof item.id === "string" && item.id !== "" && typeof item.name === "string" && typeof item.size === "number" && item.size >= 0,
  );
}

export function attachmentStateOf(states: unknown, id: string): AttachmentState {
  const state = isPlainRecord(states) ? states[id] : undefined;
  return isPlainRecord(state) ? (state as AttachmentState) : {};
}

/** The label under an attachment. */
export function attachmentStatusKey(input: { direction: string; kind?: string; state: AttachmentState; saved: boolean }): FileTextKey {
  const state = input.state.state ?? "";
  if (input.saved) return "saved";
  if (input.direction === "in" && state === "ready") return "downloaded";
  if (input.direction === "in" && WAITING_KINDS.has(input.kind ?? "") && (state === "" || state === "waiting")) return "available";
  if (state === "failed" && input.state.error) return fileErrorTextKey(input.state.error);
  return (SHOWN_STATES.has(state) ? state : "waiting") as FileTextKey;
}

export function daemonIsLoopback(): boolean {
  try {
    return isLoopbackHostname(new URL(daemonBaseUrl()).hostname);
  } catch {
    return false;
  }
}

export type TransferAction = "cancel" | "retry" | "download" | "download-cancel";

/** Asks the daemon to stop, retry, fetch or stop fetching one attachment. */
export function transferAction(action: TransferAction, ref: AttachmentRef): Promise<unknown> {
  if (action === "cancel" || action === "retry") return friendFileRequest(`files/${action}`, { attachment: ref.attachment });
  return friendFileRequest(`files/${action}`, { request: ref.request, attachment: ref.attachment });
}

/** The attachment's local path: one saved before, else the daemon's cached copy. */
export async function localPathOf(ref: AttachmentRef): Promise<string | null> {
  const saved = savedPathOf(ref);
  if (saved) return saved;
  const answer = await friendFileRequest("files/local", { request: ref.request, attachment: ref.attachment, direction: ref.direction });
  return isPlainRecord(answer) && typeof answer.path === "string" && answer.path ? answer.path : null;
}

export async function openLocally(ref: AttachmentRef, how: "open" | "reveal"): Promise<void> {
  if (!daemonIsLoopback()) return;
  const path = await localPathOf(ref);
  if (!path) throw Object.assign(new Error("friend_attachment_not_found"), { code: "friend_attachment_not_found" });
  const outcome = how === "open" ? await friendFileSeam.get().openLocalFile(path) : await friendFileSeam.get().openExternal("reveal", path);
  if (!outcome.ok) throw Object.assign(new Error(outcome.error), { code: outcome.code ?? outcome.error });
}

function downloadThrough(url: string, name: string): void {
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  // A cross-origin stream URL ignores `download`: a new tab keeps the app where it is.
  link.target = "_blank";
  document.body.append(link);
  link.click();
  link.remove();
}

/** Saves the attachment: the shell's save dialog and the daemon's copy, else a browser download. True when saved. */
export async function saveAttachment(ref: AttachmentRef, name: string, language: string, blobs: BlobUrls): Promise<boolean> {
  const path = await pickSaveFilePath(name, fileText(language, "save"));
  if (path === null) return false;
  if (typeof path === "string") {
    await friendFileRequest("files/save", { request: ref.request, attachment: ref.attachment, path, replace: true, direction: ref.direction });
    rememberSavedPath(ref, path);
    return true;
  }
  const url = await attachmentStreamUrl(ref, blobs);
  if (url) {
    downloadThrough(url, name);
    return true;
  }
  const blobUrl = URL.createObjectURL(await friendFileContent(ref.request, ref.attachment, ref.direction));
  downloadThrough(blobUrl, name);
  setTimeout(() => URL.revokeObjectURL(blobUrl), 30_000);
  return true;
}
