// What every apps request shares: the daemon call with an optional time-out, JSON bodies, lenient
// answer reading and the id check that keeps a crafted id from reaching another daemon path.
import { daemonFetch, isValidPluginId } from "../../foundation/daemon";

export type Json = Record<string, unknown>;

export const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);
export const textOr = (value: unknown, fallback: string): string => (typeof value === "string" && value ? value : fallback);

/** An app id fit for a daemon path; anything else must never be sent. */
export function checkedId(id: unknown): string | null {
  return isValidPluginId(id) ? encodeURIComponent(id) : null;
}

export const INVALID_APP_ID = "invalid_app_id";

export interface AppsRequest {
  method?: string;
  /** Sent as JSON text with its content type. */
  json?: unknown;
  body?: BodyInit;
  timeoutMs?: number;
  signal?: AbortSignal;
  /** The HTTP cache mode ("no-store" for answers that must be fresh). */
  cache?: RequestCache;
}

/** One daemon request; the time-out and the caller's signal both abort it. */
export async function appsFetch(path: string, request: AppsRequest = {}): Promise<Response> {
  const init: RequestInit = { method: request.method ?? (request.json === undefined && request.body === undefined ? "GET" : "POST") };
  if (request.json !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(request.json);
  } else if (request.body !== undefined) init.body = request.body;
  if (request.cache) init.cache = request.cache;
  if (!request.timeoutMs) {
    if (request.signal) init.signal = request.signal;
    return daemonFetch(path, init);
  }
  // Combined by hand: older web views lack AbortSignal.any.
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException("request timed out", "TimeoutError")), request.timeoutMs);
  const forward = () => controller.abort(request.signal?.reason);
  if (request.signal?.aborted) forward();
  request.signal?.addEventListener("abort", forward, { once: true });
  init.signal = controller.signal;
  try {
    return await daemonFetch(path, init);
  } finally {
    clearTimeout(timer);
    request.signal?.removeEventListener("abort", forward);
  }
}

/** The answer's JSON, or null when it is none. */
export async function readAnswer(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

export async function readObject(response: Response): Promise<Json> {
  const answer = await readAnswer(response);
  return isObject(answer) ? answer : {};
}

export const errorMessage = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** `data.items` of an answer, else []. */
export const itemsOf = (answer: Json): unknown[] => (isObject(answer.data) && Array.isArray(answer.data.items) ? answer.data.items : []);
