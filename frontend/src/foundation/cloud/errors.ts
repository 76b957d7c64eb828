// The one error type of the gateway request: HTTP status (0 for a network failure), the
// server's code, a Retry-After in seconds and where the request went.
export type GatewayTargetKind = "daemon" | "cloud";
export type DaemonNetworkKind = "refused" | "timeout" | "cors";

export class AuthRequestError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly code?: string,
    readonly retryAfter?: number,
    readonly targetKind?: GatewayTargetKind,
    readonly networkKind?: DaemonNetworkKind,
  ) {
    super(message);
    this.name = "AuthRequestError";
  }
}

export function isAuthRequestError(error: unknown): error is AuthRequestError {
  return error instanceof AuthRequestError;
}

/** Seconds from a Retry-After header: a positive count, or a future HTTP date rounded up. */
export function parseRetryAfter(value: string | null | undefined, now = Date.now()): number | undefined {
  const text = (value ?? "").trim();
  if (!text) return undefined;
  if (/^\d+$/.test(text)) {
    const seconds = Number(text);
    return seconds > 0 ? seconds : undefined;
  }
  const at = Date.parse(text);
  if (!Number.isFinite(at)) return undefined;
  const seconds = Math.ceil((at - now) / 1000);
  return seconds > 0 ? seconds : undefined;
}
