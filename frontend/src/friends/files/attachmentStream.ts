// Where an attachment's bytes can be read from: a preview ticket's stream URL from the local
// daemon (cached), else for small files a blob of the content. The caches are page-wide, keyed by
// owner revision and daemon, and cleared when the account changes, so one account's URLs and
// paths never serve another.
import { daemonBaseUrl } from "../../foundation/bridge";
import { onOwnerChange, ownerGeneration } from "../../foundation/engine/owner";
import { FRIEND_STREAM_LIMIT_BYTES } from "../bridge";
import { previewTooLarge, readAtMost } from "./boundedBytes";
import { friendFileContent, friendPreviewTicket, type FileDirection } from "./fileBridge";

export const TICKET_TTL_MS = 480_000;
export const TICKET_CACHE_SIZE = 120;
export const FAILED_RETRY_MS = 60_000;
export const SAVED_PATHS_SIZE = 200;

export interface AttachmentRef {
  request: string;
  attachment: string;
  direction: FileDirection;
  size: number;
}

const tickets = new Map<string, { url: string; at: number }>();
const failures = new Map<string, number>();
const savedPaths = new Map<string, string>();
const loading = new Map<string, Promise<string | null>>();

function forgetAll(): void {
  tickets.clear();
  failures.clear();
  savedPaths.clear();
  loading.clear();
}
onOwnerChange(forgetAll);

/** The cache key: the same attachment under another owner or daemon is another entry. */
export function attachmentKey(ref: Pick<AttachmentRef, "request" | "attachment" | "direction">, revision = ownerGeneration(), daemon = daemonBaseUrl()): string {
  return JSON.stringify([revision, daemon, ref.direction, ref.request, ref.attachment]);
}

function remember<V>(map: Map<string, V>, key: string, value: V, size: number): void {
  map.delete(key);
  map.set(key, value);
  while (map.size > size) map.delete(map.keys().next().value!);
}

export function savedPathOf(ref: Pick<AttachmentRef, "request" | "attachment" | "direction">): string | null {
  return savedPaths.get(attachmentKey(ref)) ?? null;
}
export function rememberSavedPath(ref: Pick<AttachmentRef, "request" | "attachment" | "direction">, path: string): void {
  remember(savedPaths, attachmentKey(ref), path, SAVED_PATHS_SIZE);
}

/** Blob URLs one attachment view made; the view revokes them when it goes. */
export type BlobUrls = Map<string, string>;

/**
 * The URL to stream the attachment from, or null: no URL now (a recent failure, a failed load,
 * or a result that arrived after the owner or daemon changed).
 */
export function attachmentStreamUrl(ref: AttachmentRef, blobs: BlobUrls, force = false): Promise<string | null> {
  const revision = ownerGeneration();
  const daemon = daemonBaseUrl();
  const key = attachmentKey(ref, revision, daemon);
  const now = Date.now();
  const ticket = tickets.get(key);
  if (ticket && now - ticket.at < TICKET_TTL_MS) return Promise.resolve(ticket.url);
  const blob = blobs.get(key);
  if (blob) return Promise.resolve(blob);
  const failedAt = failures.get(key);
  if (!force && failedAt !== undefined && now - failedAt < FAILED_RETRY_MS) return Promise.resolve(null);
  const running = loading.get(key);
  if (running) return running;

  const current = () => ownerGeneration() === revision && daemonBaseUrl() === daemon;
  const load = (async (): Promise<string | null> => {
    try {
      const fresh = await friendPreviewTicket(ref.request, ref.attachment, ref.direction);
      if (!current()) return null;
      remember(tickets, key, { url: fresh.url, at: Date.now() }, TICKET_CACHE_SIZE);
      failures.delete(key);
      return fresh.url;
    } catch {
      if (!current()) return null;
    }
    if (ref.size <= FRIEND_STREAM_LIMIT_BYTES) {
      try {
        const content = await friendFileContent(ref.request, ref.attachment, ref.direction);
        if (!current()) return null;
        const url = URL.createObjectURL(content);
        blobs.set(key, url);
        failures.delete(key);
        return url;
      } catch {
        if (!current()) return null;
      }
    }
    failures.set(key, Date.now());
    return null;
  })().finally(() => {
    if (loading.get(key) === load) loading.delete(key);
  });
  loading.set(key, load);
  return load;
}

export function revokeBlobUrls(blobs: BlobUrls): void {
  for (const url of blobs.values()) URL.revokeObjectURL(url);
  blobs.clear();
}

/** A video URL that shows its first frame: "#t=0.001" unless a blob URL or one with a fragment. */
export function firstFrameUrl(url: string): string {
  return url.startsWith("blob:") || url.includes("#") ? url : `${url}#t=0.001`;
}

/** The attachment's bytes, at most 16 MiB: through the stream URL, else the content. */
export async function attachmentBytes(ref: AttachmentRef, blobs: BlobUrls): Promise<Uint8Array> {
  if (ref.size > FRIEND_STREAM_LIMIT_BYTES) throw previewTooLarge();
  const url = await attachmentStreamUrl(ref, blobs);
  if (url) {
    try {
      const response = await fetch(url, { credentials: "omit" });
      if (response.ok && response.body) return await readAtMost(response.body, FRIEND_STREAM_LIMIT_BYTES);
    } catch (error) {
      if ((error as { code?: string })?.code === "friend_attachment_preview_too_large") throw error;
    }
  }
  return new Uint8Array(await (await friendFileContent(ref.request, ref.attachment, ref.direction)).arrayBuffer());
}
