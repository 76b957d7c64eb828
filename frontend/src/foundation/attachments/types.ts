// Limits, the attachment record, error codes and the type of a file.

export const MAX_ATTACHMENTS = 6;
export const MAX_UPLOAD_BYTES = 524_288_000;
export const MAX_EMBEDDED_IMAGE_BYTES = 8_388_608;
export const UPLOAD_CHUNK_BYTES = 1_048_576;

/** Error texts are codes; the composer turns them into sentences. */
export type AttachmentErrorCode =
  | "attachment.too_large"
  | "attachment.cancelled"
  | "attachment.read_failed"
  | "attachment.invalid_ack"
  | "attachment.connection_changed"
  | "attachment.full";

export class AttachmentError extends Error {
  constructor(readonly code: AttachmentErrorCode) {
    super(code);
    this.name = "AttachmentError";
  }
}

export interface Attachment {
  mime: string;
  name: string;
  size: number;
  /** A data URL for embedded images, the engine's image URL for uploaded images, else empty. */
  url: string;
  stagingRef?: string;
  assetId?: string;
  sourcePath?: string;
}

const BY_EXTENSION: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  avif: "image/avif",
  svg: "image/svg+xml",
  bmp: "image/bmp",
  tif: "image/tiff",
  tiff: "image/tiff",
  heic: "image/heic",
};

/** The declared type without parameters; when that is empty, the type its extension names. */
export function attachmentMime(file: { type?: string; name?: string }): string {
  const declared = (file.type ?? "").split(";")[0]!.trim();
  if (declared) return declared;
  const name = file.name ?? "";
  const dot = name.lastIndexOf(".");
  const extension = dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
  return BY_EXTENSION[extension] ?? "application/octet-stream";
}

export const isImageMime = (mime: string): boolean => mime.startsWith("image/");

export const UPLOAD_ID = /^[0-9a-f]{24}$/;
export const STAGING_REF = /^staging:[0-9a-f]{24}$/;
export const ASSET_ID = /^[0-9a-f]{64}$/;
