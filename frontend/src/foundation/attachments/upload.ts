// Chunked upload of one file: init, 1 MiB chunks with checked acknowledgements, complete, and
// for images the asset's URL. The steps are replaceable so the algorithm runs against any engine.
import {
  ASSET_ID,
  AttachmentError,
  MAX_UPLOAD_BYTES,
  STAGING_REF,
  UPLOAD_CHUNK_BYTES,
  UPLOAD_ID,
  attachmentMime,
  isImageMime,
  type Attachment,
} from "./types";

export interface UploadSteps {
  init(request: { name: string; mime: string; size: number }, signal?: AbortSignal): Promise<unknown>;
  chunk(uploadId: string, offset: number, bytes: Blob, signal?: AbortSignal): Promise<unknown>;
  complete(uploadId: string, promote: boolean, signal?: AbortSignal): Promise<unknown>;
  imageUrl(assetId: string, signal?: AbortSignal): Promise<string>;
}

function field(answer: unknown, key: string): unknown {
  return answer && typeof answer === "object" ? (answer as Record<string, unknown>)[key] : undefined;
}

function checkCancelled(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw new AttachmentError("attachment.cancelled");
}

function matching(value: unknown, pattern: RegExp): string {
  if (typeof value !== "string" || !pattern.test(value)) throw new AttachmentError("attachment.invalid_ack");
  return value;
}

export async function uploadAttachment(file: File, signal: AbortSignal | undefined, steps: UploadSteps): Promise<Attachment> {
  const size = file.size;
  if (!Number.isSafeInteger(size) || size < 0 || size > MAX_UPLOAD_BYTES) throw new AttachmentError("attachment.too_large");
  const mime = attachmentMime(file);
  const image = isImageMime(mime);

  checkCancelled(signal);
  const uploadId = matching(field(await steps.init({ name: file.name, mime, size }, signal), "uploadId"), UPLOAD_ID);

  // A zero-byte file sends no chunk.
  for (let offset = 0; offset < size; offset += UPLOAD_CHUNK_BYTES) {
    checkCancelled(signal);
    const slice = file.slice(offset, Math.min(size, offset + UPLOAD_CHUNK_BYTES));
    const received = field(await steps.chunk(uploadId, offset, slice, signal), "received");
    if (received !== offset + slice.size) throw new AttachmentError("attachment.invalid_ack");
  }

  checkCancelled(signal);
  const done = await steps.complete(uploadId, image, signal);
  const stagingRef = matching(field(done, "stagingRef"), STAGING_REF);
  if (!image) return { mime, name: file.name, size, url: "", stagingRef };
  const assetId = matching(field(done, "assetId"), ASSET_ID);
  checkCancelled(signal);
  const url = await steps.imageUrl(assetId, signal);
  return { mime, name: file.name, size, url, stagingRef, assetId };
}
