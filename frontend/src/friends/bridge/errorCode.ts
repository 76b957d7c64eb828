// Daemon error codes reach the texts and the logs only in one plain shape.
const CODE = /^[a-z][a-z0-9_]{0,80}$/;

export const FRIEND_REQUEST_FAILED = "friend_request_failed";

/** The code of an error text or of an object with `code`, when well-formed, else "friend_request_failed". */
export function normalizeFriendErrorCode(error: unknown): string {
  const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : error;
  return typeof code === "string" && CODE.test(code) ? code : FRIEND_REQUEST_FAILED;
}
