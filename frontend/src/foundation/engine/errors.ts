// The engine's error envelopes and the errors the client raises from them.

export interface ErrorEnvelope {
  code: string;
  message: string;
  retryable?: boolean;
  tovu?: unknown;
}

export class AgentApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly retryable?: boolean;
  readonly tovu?: unknown;
  constructor(status: number, envelope: ErrorEnvelope) {
    super(envelope.message);
    this.name = "AgentApiError";
    this.status = status;
    this.code = envelope.code;
    if (envelope.retryable !== undefined) this.retryable = envelope.retryable;
    if (envelope.tovu !== undefined) this.tovu = envelope.tovu;
  }
}

export class AgentContractError extends Error {
  readonly code: string;
  constructor(code: string) {
    super(code);
    this.name = "AgentContractError";
    this.code = code;
  }
}

const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

export function parseErrorEnvelope(status: number, bodyText: string): ErrorEnvelope {
  const statusCode = `http_${status}`;
  const statusMessage = `HTTP ${status}`;
  let body: unknown;
  try {
    body = JSON.parse(bodyText);
  } catch {
    return { code: statusCode, message: bodyText ? bodyText.slice(0, 200) : statusMessage };
  }
  if (!body || typeof body !== "object" || Array.isArray(body)) return { code: statusCode, message: statusMessage };
  const record = body as Record<string, unknown>;
  const error = record.error;
  if (error && typeof error === "object" && !Array.isArray(error)) {
    const inner = error as Record<string, unknown>;
    const envelope: ErrorEnvelope = {
      code: nonEmptyText(inner.code) ? inner.code : statusCode,
      message: nonEmptyText(inner.message) ? inner.message : statusMessage,
    };
    if (typeof inner.retryable === "boolean") envelope.retryable = inner.retryable;
    if (inner.tovu !== undefined) envelope.tovu = inner.tovu;
    return envelope;
  }
  if (nonEmptyText(error)) return { code: error, message: nonEmptyText(record.message) ? record.message : statusMessage };
  return { code: statusCode, message: typeof record.message === "string" ? record.message : statusMessage };
}

export const AUTH_CHALLENGE_CODES = new Set(["missing_token", "invalid_token", "token_expired", "token_revoked"]);

export function isAgentAuthChallenge(status: number, bodyText: string): boolean {
  return status === 401 && AUTH_CHALLENGE_CODES.has(parseErrorEnvelope(status, bodyText).code);
}

/** The text an error offers for a new prompt, or empty. */
export function branchPrefillText(error: unknown): string {
  const hints = (error as { tovu?: unknown } | null)?.tovu;
  const text = hints && typeof hints === "object" ? (hints as { prefillText?: unknown }).prefillText : undefined;
  return typeof text === "string" && text !== "" ? text : "";
}
