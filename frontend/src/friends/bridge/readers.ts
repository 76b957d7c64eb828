// Bounded readers of friends bridge answers. A reader never holds more than its limit, and its
// stream is always cancelled at the end, so a daemon cannot make the page buffer without bound.
import { FriendBridgeError } from "../protocol/errors";
import { normalizeFriendErrorCode } from "./errorCode";

export const FRIEND_JSON_DEFAULT_LIMIT = 256 * 1024;

const invalidResponse = () => new FriendBridgeError("invalid_response", 502);
const tooLargePreview = () => new FriendBridgeError("friend_attachment_preview_too_large", 409);

/** The abort reason when the read stopped because the call was aborted, else the error itself. */
function readFailure(error: unknown, signal: AbortSignal | undefined): unknown {
  return signal?.aborted ? signal.reason : error;
}

function cancelQuietly(reader: ReadableStreamDefaultReader<Uint8Array>): void {
  reader.cancel().catch(() => undefined);
}

function joinChunks(chunks: Uint8Array[], total: number): Uint8Array {
  const joined = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.byteLength;
  }
  return joined;
}

/**
 * The parsed JSON answer, or undefined for 204. Raises "invalid_response" (502) for no body,
 * bad UTF-8 or bad JSON and "response_too_large" (502) past `limit`; failed statuses are read too.
 */
export async function readBoundedJson(response: Response, limit = FRIEND_JSON_DEFAULT_LIMIT, signal?: AbortSignal): Promise<unknown> {
  if (response.status === 204) {
    response.body?.cancel().catch(() => undefined);
    return undefined;
  }
  if (!response.body) throw invalidResponse();
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > limit) throw new FriendBridgeError("response_too_large", 502);
      chunks.push(value);
    }
  } catch (error) {
    throw readFailure(error, signal);
  } finally {
    cancelQuietly(reader);
  }
  try {
    return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(joinChunks(chunks, total))) as unknown;
  } catch {
    throw invalidResponse();
  }
}

function announcedLength(response: Response, limit: number): number | null {
  const header = response.headers.get("content-length");
  if (header === null || !/^[0-9]+$/.test(header.trim())) return null;
  const length = Number(header.trim());
  return Number.isSafeInteger(length) && length <= limit ? length : null;
}

/**
 * File content as a blob of at most `limit` bytes, exactly as long as announced. `checkOwner`
 * runs before every chunk and after the last one; a failed status raises the daemon's code.
 */
export async function readBoundedStream(
  response: Response,
  limit: number,
  checkOwner: () => void,
  signal?: AbortSignal,
): Promise<Blob> {
  if (!response.ok) {
    const answer = await readBoundedJson(response, FRIEND_JSON_DEFAULT_LIMIT, signal);
    const error = typeof answer === "object" && answer !== null ? (answer as { error?: unknown }).error : undefined;
    throw new FriendBridgeError(normalizeFriendErrorCode(error), response.status);
  }
  const length = announcedLength(response, limit);
  if (length === null || !response.body) {
    response.body?.cancel().catch(() => undefined);
    throw tooLargePreview();
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      checkOwner();
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > limit) throw tooLargePreview();
      chunks.push(value);
    }
  } catch (error) {
    throw readFailure(error, signal);
  } finally {
    cancelQuietly(reader);
  }
  checkOwner();
  if (total !== length) throw new FriendBridgeError("friend_attachment_source_changed", 409);
  return new Blob(chunks as BlobPart[], { type: response.headers.get("content-type") || "application/octet-stream" });
}
