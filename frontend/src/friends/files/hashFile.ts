// The page side of file hashing: refuses files too large to send before any work, runs the hash
// worker, turns its messages into progress and one result, and always ends the worker.
import { FriendBridgeError } from "../protocol/errors";
import { FRIEND_ATTACHMENT_MAX_BYTES } from "../protocol/sizes";
import type { HashWorkerMessage } from "./friend-file-hash.worker";

/** What hashFile needs of a worker: the page's Worker fits. */
export interface HashWorker {
  onmessage: ((event: MessageEvent<HashWorkerMessage>) => void) | null;
  onerror: ((event: unknown) => void) | null;
  postMessage(message: { file: Blob }): void;
  terminate(): void;
}

const startHashWorker = (): HashWorker =>
  new Worker(new URL("./friend-file-hash.worker.ts", import.meta.url), { type: "module", name: "friend-file-hash" }) as unknown as HashWorker;

export const fileError = (code: string, status = 409) => new FriendBridgeError(code, status);
export const cancelledError = () => fileError("friend_attachment_cancelled");

/** SHA-256 of `file` as 64 lower-case hex digits; `onProgress` gets the bytes read so far. */
export function hashFile(
  file: Blob,
  signal?: AbortSignal,
  onProgress?: (bytes: number) => void,
  createWorker: () => HashWorker = startHashWorker,
): Promise<string> {
  if (file.size > FRIEND_ATTACHMENT_MAX_BYTES) return Promise.reject(fileError("friend_attachment_too_large"));
  if (signal?.aborted) return Promise.reject(cancelledError());
  return new Promise<string>((resolve, reject) => {
    let worker: HashWorker;
    try {
      worker = createWorker();
    } catch {
      reject(fileError("friend_attachment_source_unavailable"));
      return;
    }
    const finish = (outcome: () => void) => {
      signal?.removeEventListener("abort", onAbort);
      worker.onmessage = null;
      worker.onerror = null;
      worker.terminate();
      outcome();
    };
    const onAbort = () => finish(() => reject(cancelledError()));
    signal?.addEventListener("abort", onAbort, { once: true });
    worker.onerror = () => finish(() => reject(fileError("friend_attachment_source_unavailable")));
    worker.onmessage = (event) => {
      const message = event.data;
      if (message?.type === "progress") onProgress?.(message.bytes);
      else if (message?.type === "done") {
        const digest = message.sha256;
        finish(() => (typeof digest === "string" && /^[0-9a-f]{64}$/.test(digest) ? resolve(digest) : reject(fileError("friend_attachment_source_invalid"))));
      } else finish(() => reject(fileError("friend_attachment_source_unavailable")));
    };
    worker.postMessage({ file });
  });
}
