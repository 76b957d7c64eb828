// Reading a stream into memory up to a limit: previews read a friend's bytes, and nothing a
// friend sends may make the page hold more than the limit.
import { fileError } from "./hashFile";

export const previewTooLarge = () => fileError("friend_attachment_preview_too_large");

/** The stream's bytes, at most `limit`; more is "friend_attachment_preview_too_large". */
export async function readAtMost(stream: ReadableStream<Uint8Array>, limit: number): Promise<Uint8Array> {
  const reader = stream.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > limit) throw previewTooLarge();
      chunks.push(value);
    }
  } finally {
    reader.cancel().catch(() => undefined);
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return bytes;
}
