// Hashes one file off the page's thread: 2 MiB slices into a SHA-256, progress at most every
// 200 ms so a 10 GiB file neither stalls the page nor floods it with messages.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex } from "@noble/hashes/utils.js";
import { FRIEND_ATTACHMENT_MAX_BYTES, FRIEND_UPLOAD_BLOCK_BYTES, FRIEND_UPLOAD_BLOCKS_PER_REQUEST } from "../protocol/sizes";

const SLICE_BYTES = FRIEND_UPLOAD_BLOCK_BYTES * FRIEND_UPLOAD_BLOCKS_PER_REQUEST;
const PROGRESS_EVERY_MS = 200;

export type HashWorkerMessage = { type: "progress"; bytes: number } | { type: "done"; sha256: string } | { type: "error" };

async function hash(file: unknown, post: (message: HashWorkerMessage) => void): Promise<void> {
  if (!(file instanceof Blob) || file.size > FRIEND_ATTACHMENT_MAX_BYTES) return post({ type: "error" });
  const digest = sha256.create();
  let lastProgress = Date.now();
  for (let offset = 0; offset < file.size; offset += SLICE_BYTES) {
    const slice = new Uint8Array(await file.slice(offset, Math.min(file.size, offset + SLICE_BYTES)).arrayBuffer());
    digest.update(slice);
    const now = Date.now();
    if (now - lastProgress >= PROGRESS_EVERY_MS) {
      lastProgress = now;
      post({ type: "progress", bytes: offset + slice.byteLength });
    }
  }
  post({ type: "done", sha256: bytesToHex(digest.digest()) });
}

const scope = self as unknown as { onmessage: ((event: MessageEvent) => void) | null; postMessage(message: HashWorkerMessage): void };
scope.onmessage = (event: MessageEvent) => {
  const post = (message: HashWorkerMessage) => scope.postMessage(message);
  hash((event.data as { file?: unknown } | null)?.file, post).catch(() => post({ type: "error" }));
};
