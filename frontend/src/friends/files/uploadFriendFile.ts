// Uploading one page file to the local daemon: hash it, begin, send raw blocks from the daemon's
// `nextIndex` on, finish. Every acknowledgement is checked, so a daemon that stops advancing or
// changes the upload under us fails the upload instead of looping or sending a wrong file.
import { ownerSnapshot } from "../bridge";
import { isPlainRecord } from "../protocol";
import { FRIEND_UPLOAD_BLOCK_BYTES, FRIEND_UPLOAD_BLOCKS_PER_REQUEST } from "../protocol/sizes";
import { friendFileRequest } from "./fileBridge";
import { uploadKindOf, type FriendFileKind } from "./fileKinds";
import { cancelledError, fileError, hashFile } from "./hashFile";

export interface UploadAck {
  id: string;
  size: number;
  nextIndex: number;
  receivedBytes: number;
  state: string;
}

export interface UploadedFile {
  uploadId: string;
  name: string;
  size: number;
  kind: FriendFileKind;
  mime: string;
}

export type UploadProgress = (phase: "hashing" | "uploading", fraction: number) => void;

const UPLOAD_ID = /^upload-[0-9a-f]{64}$/;
const invalidAck = () => fileError("friend_attachment_invalid_ack");

export function validUploadAck(answer: unknown, size: number): UploadAck {
  if (!isPlainRecord(answer)) throw invalidAck();
  const { id, nextIndex, receivedBytes, state } = answer;
  const blocks = Math.ceil(size / FRIEND_UPLOAD_BLOCK_BYTES);
  if (answer.size !== size || typeof id !== "string" || !UPLOAD_ID.test(id)) throw invalidAck();
  if (typeof nextIndex !== "number" || !Number.isSafeInteger(nextIndex) || nextIndex < 0 || nextIndex > blocks) throw invalidAck();
  if (typeof receivedBytes !== "number" || !(receivedBytes >= 0 && receivedBytes <= size)) throw invalidAck();
  return { id, size, nextIndex, receivedBytes, state: typeof state === "string" ? state : "" };
}

export interface UploadOptions {
  /** The hasher; the worker by default (tests in Node hand their own). */
  hash?: typeof hashFile;
}

export async function uploadFriendFile(
  file: File,
  signal: AbortSignal,
  onProgress: UploadProgress = () => undefined,
  options: UploadOptions = {},
): Promise<UploadedFile> {
  const owner = ownerSnapshot();
  const size = file.size;
  const { kind, mime } = uploadKindOf(file.name);
  const checkpoint = () => {
    owner.current();
    if (signal.aborted) throw cancelledError();
  };
  const call = async (subPath: string, body: unknown) => {
    try {
      return await friendFileRequest(subPath, body, signal, owner.revision);
    } catch (error) {
      if (signal.aborted) throw cancelledError();
      throw error;
    }
  };

  onProgress("hashing", size === 0 ? 1 : 0);
  const sha256 = await (options.hash ?? hashFile)(file, signal, (bytes) => onProgress("hashing", size === 0 ? 1 : bytes / size));
  onProgress("hashing", 1);
  checkpoint();

  let ack = validUploadAck(await call("uploads/begin", { name: file.name, kind, mime, size, sha256 }), size);
  const id = ack.id;
  while (ack.state !== "ready" && ack.nextIndex * FRIEND_UPLOAD_BLOCK_BYTES < size) {
    checkpoint();
    const start = ack.nextIndex * FRIEND_UPLOAD_BLOCK_BYTES;
    const end = Math.min(size, start + FRIEND_UPLOAD_BLOCKS_PER_REQUEST * FRIEND_UPLOAD_BLOCK_BYTES);
    const next = validUploadAck(await call(`uploads/${id}/block/${ack.nextIndex}`, file.slice(start, end)), size);
    if (next.id !== id || next.nextIndex <= ack.nextIndex) throw invalidAck();
    ack = next;
    onProgress("uploading", size === 0 ? 1 : ack.receivedBytes / size);
  }
  checkpoint();
  if (ack.state !== "ready") ack = validUploadAck(await call("uploads/finish", { id }), size);
  if (ack.id !== id || ack.state !== "ready" || ack.receivedBytes !== size) throw invalidAck();
  onProgress("uploading", 1);
  return { uploadId: id, name: file.name, size, kind, mime };
}
