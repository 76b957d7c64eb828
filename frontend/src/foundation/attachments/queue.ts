// The attachment queue of one composer: at most six attachments per message, added files
// processed one batch after another, a pending count for the interface, optional pairing with the
// files' paths on disk, and all work dropped on cancel (message sent or cleared) or a new draft.
import { readClipboardFilePaths } from "../bridge";
import { engineUploadSteps } from "./engineUpload";
import { readImageAsDataUrl } from "./readImage";
import {
  AttachmentError,
  MAX_ATTACHMENTS,
  MAX_EMBEDDED_IMAGE_BYTES,
  MAX_UPLOAD_BYTES,
  attachmentMime,
  isImageMime,
  type Attachment,
} from "./types";
import { uploadAttachment } from "./upload";

export interface AttachmentQueueHost {
  /** Attachments the draft already holds. */
  count(): number;
  append(attachment: Attachment): void;
  error(error: unknown, file?: File): void;
  pending(count: number): void;
  /** An identity of the current draft; a change makes running batches stop appending. */
  scope(): unknown;
  upload?(file: File, signal: AbortSignal): Promise<Attachment>;
  readImage?(file: File, signal: AbortSignal): Promise<string>;
}

export type SourcePaths = (files: readonly File[], signal: AbortSignal) => Promise<unknown>;

/** The source of paths for files pasted from the clipboard: the shell's clipboard records. */
export const clipboardSourcePaths: SourcePaths = () => readClipboardFilePaths();

export interface AttachmentQueue {
  add(files: readonly File[], options?: { sourcePaths?: SourcePaths }): void;
  cancel(): void;
  dispose(): void;
}

/**
 * Pairs clipboard path records with the added files. Every record must be an absolute path
 * with the file's name and size; any mismatch discards all paths.
 */
export function pairSourcePaths(files: readonly File[], records: unknown): Array<string | undefined> {
  const none = files.map(() => undefined);
  if (!Array.isArray(records) || records.length !== files.length) return none;
  const paths: string[] = [];
  for (let i = 0; i < files.length; i += 1) {
    const record = records[i] as { path?: unknown; name?: unknown; size?: unknown } | null;
    if (!record || typeof record !== "object") return none;
    const { path, name, size } = record;
    if (typeof path !== "string" || !path.startsWith("/") || path.includes("\0")) return none;
    if (name !== files[i]!.name || size !== files[i]!.size) return none;
    paths.push(path);
  }
  return paths;
}

const defaultUpload = (file: File, signal: AbortSignal) => uploadAttachment(file, signal, engineUploadSteps);

export function createAttachmentQueue(host: AttachmentQueueHost): AttachmentQueue {
  const upload = host.upload ?? defaultUpload;
  const readImage = host.readImage ?? readImageAsDataUrl;
  let disposed = false;
  let generation = 0;
  let pending = 0;
  let chain: Promise<void> = Promise.resolve();
  const controls = new Set<AbortController>();

  const report = () => {
    if (!disposed) host.pending(pending);
  };

  async function process(file: File, path: string | undefined, signal: AbortSignal): Promise<Attachment> {
    if (file.size > MAX_UPLOAD_BYTES) throw new AttachmentError("attachment.too_large");
    const mime = attachmentMime(file);
    if (isImageMime(mime) && file.size >= 1 && file.size <= MAX_EMBEDDED_IMAGE_BYTES) {
      const url = await readImage(file, signal);
      return { mime, name: file.name, size: file.size, url, ...(path ? { sourcePath: path } : {}) };
    }
    const attachment = await upload(file, signal);
    return path ? { ...attachment, sourcePath: path } : attachment;
  }

  function add(files: readonly File[], options: { sourcePaths?: SourcePaths } = {}): void {
    if (disposed) return;
    const room = Math.max(0, MAX_ATTACHMENTS - host.count() - pending);
    if (files.length > room) host.error(new AttachmentError("attachment.full"));
    if (room === 0) return;
    const taken = files.slice(0, room);

    const scope = host.scope();
    const batchGeneration = generation;
    const control = new AbortController();
    controls.add(control);
    pending += taken.length;
    report();

    const valid = () => !disposed && generation === batchGeneration && host.scope() === scope && !control.signal.aborted;
    const pathsReady: Promise<unknown> =
      options.sourcePaths && valid() ? options.sourcePaths(taken, control.signal).catch(() => undefined) : Promise.resolve(undefined);

    const run = async () => {
      const paths = pairSourcePaths(taken, await pathsReady);
      let i = 0;
      for (; i < taken.length; i += 1) {
        if (!valid()) break;
        const file = taken[i]!;
        try {
          const attachment = await process(file, paths[i], control.signal);
          if (valid() && host.count() < MAX_ATTACHMENTS) host.append(attachment);
        } catch (error) {
          if (valid()) host.error(error, file);
        }
        if (generation === batchGeneration) {
          pending = Math.max(0, pending - 1);
          report();
        }
      }
      // A batch stopped by a new draft still gives back the places of the files it skipped,
      // else the queue would stay full for the next draft.
      if (i < taken.length && generation === batchGeneration) {
        pending = Math.max(0, pending - (taken.length - i));
        report();
      }
    };
    chain = chain.then(run).finally(() => controls.delete(control));
  }

  function cancel(): void {
    generation += 1;
    for (const control of controls) control.abort();
    controls.clear();
    chain = Promise.resolve();
    pending = 0;
    report();
  }

  return {
    add,
    cancel,
    dispose() {
      disposed = true;
      cancel();
    },
  };
}
