// Reads a small image as a data URL for embedding; an abort stops the read.
import { AttachmentError } from "./types";

export function readImageAsDataUrl(file: Blob, signal?: AbortSignal): Promise<string> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(new AttachmentError("attachment.cancelled"));
    const reader = new FileReader();
    const onAbort = () => {
      reader.abort();
      reject(new AttachmentError("attachment.cancelled"));
    };
    signal?.addEventListener("abort", onAbort, { once: true });
    const settle = () => signal?.removeEventListener("abort", onAbort);
    reader.onload = () => {
      settle();
      const result = reader.result;
      if (typeof result === "string" && result.startsWith("data:")) resolve(result);
      else reject(new AttachmentError("attachment.read_failed"));
    };
    reader.onerror = () => {
      settle();
      reject(new AttachmentError("attachment.read_failed"));
    };
    reader.readAsDataURL(file);
  });
}
