// Previews of local image files the engine reads from disk for a message: one request per key at
// a time, results kept for the page (512 entries, least recently used out), a URL only while it
// stays valid for more than 10 minutes.
import { agentBaseUrl } from "../../foundation/bridge";
import { primeAssetUrl } from "../attachments";
import { normalisePreviewPath } from "./imagePaths";

export type PreviewFailure = "timeout" | "local_only" | "not_found" | "too_large" | "not_image" | "permission_denied" | "failed";

export interface PreviewData {
  url: string;
  path: string;
  name: string;
  assetId: string;
  expiresAt: number;
}

export type PreviewResult =
  | { ok: true; data: PreviewData }
  | { ok: false; reason: PreviewFailure; path: string; code?: string; message?: string };

export interface PreviewKey {
  sessionId: string;
  messageId: string;
  path: string;
}

export type PreviewFetcher = (sessionId: string, path: string, options: { signal: AbortSignal }) => Promise<unknown>;

export const PREVIEW_CACHE_LIMIT = 512;
const FRESH_MARGIN_MS = 10 * 60_000;

const cache = new Map<string, PreviewResult>();
const inFlight = new Map<string, Promise<PreviewResult>>();

export function previewCacheKey(key: PreviewKey): string {
  return `${agentBaseUrl()}|${key.sessionId}|${key.messageId}|${normalisePreviewPath(key.path)}`;
}

function usable(result: PreviewResult | undefined, now: number): result is PreviewResult {
  return !!result && (!result.ok || result.data.expiresAt - now > FRESH_MARGIN_MS);
}

/** The cached result for a key (a success only while fresh), or undefined. */
export function cachedPreview(key: PreviewKey, now = Date.now()): PreviewResult | undefined {
  const id = previewCacheKey(key);
  const result = cache.get(id);
  if (!usable(result, now)) {
    if (result) cache.delete(id);
    return undefined;
  }
  cache.delete(id);
  cache.set(id, result);
  return result;
}

/** Forgets a key's result (an image that failed to decode). */
export function dropPreview(key: PreviewKey): void {
  cache.delete(previewCacheKey(key));
}

function remember(id: string, result: PreviewResult): void {
  cache.delete(id);
  cache.set(id, result);
  while (cache.size > PREVIEW_CACHE_LIMIT) cache.delete(cache.keys().next().value!);
}

const BY_CODE: Record<string, PreviewFailure> = {
  "image.timeout": "timeout",
  AbortError: "timeout",
  TimeoutError: "timeout",
  "image.local_only": "local_only",
  "image.not_found": "not_found",
  "image.too_large": "too_large",
  "image.not_image": "not_image",
  "image.not_file": "not_image",
  "image.path_invalid": "not_image",
  "image.permission_denied": "permission_denied",
};
const BY_STATUS: Record<number, PreviewFailure> = { 404: "not_found", 413: "too_large", 415: "not_image", 403: "permission_denied" };

/** The failure reason of a preview error, by its code (or name) and then its HTTP status. */
export function previewFailureReason(error: unknown): PreviewFailure {
  const candidate = (error ?? {}) as { code?: unknown; name?: unknown; status?: unknown };
  for (const code of [candidate.code, candidate.name]) {
    if (typeof code === "string" && BY_CODE[code]) return BY_CODE[code]!;
  }
  return (typeof candidate.status === "number" && BY_STATUS[candidate.status]) || "failed";
}

function previewData(answer: unknown, path: string): PreviewData | null {
  const data = (answer ?? {}) as Record<string, unknown>;
  if (typeof data.url !== "string" || !data.url) return null;
  return {
    url: data.url,
    path: typeof data.path === "string" ? data.path : path,
    name: typeof data.name === "string" ? data.name : "",
    assetId: typeof data.assetId === "string" ? data.assetId : "",
    expiresAt: typeof data.expiresAt === "number" ? data.expiresAt : Number(data.expiresAt) || 0,
  };
}

export async function loadLocalImagePreview(
  key: PreviewKey,
  fetcher: PreviewFetcher,
  options: { force?: boolean; timeoutMs?: number; now?: () => number } = {},
): Promise<PreviewResult> {
  const now = options.now ?? Date.now;
  const id = previewCacheKey(key);
  if (!options.force) {
    const cached = cachedPreview(key, now());
    if (cached) return cached;
    const running = inFlight.get(id);
    if (running) return running;
  }
  const timeoutMs = options.timeoutMs ?? 10_000;
  const run = (async (): Promise<PreviewResult> => {
    const controller = new AbortController();
    let timedOut = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The time limit holds even for a fetcher that ignores its abort signal.
    const deadline = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        timedOut = true;
        controller.abort();
        reject(new Error("image.timeout"));
      }, timeoutMs);
    });
    try {
      const answer = await Promise.race([fetcher(key.sessionId, key.path, { signal: controller.signal }), deadline]);
      const data = previewData(answer, key.path);
      if (!data) return { ok: false, reason: "failed", path: key.path, code: "image.failed" };
      const result: PreviewResult = { ok: true, data };
      if (data.expiresAt - now() > FRESH_MARGIN_MS) {
        remember(id, result);
        if (data.assetId) primeAssetUrl(agentBaseUrl(), data.assetId, data.url, data.expiresAt);
      }
      return result;
    } catch (error) {
      const failure: PreviewResult = timedOut
        ? { ok: false, reason: "timeout", path: key.path, code: "image.timeout", message: "请求超时" }
        : {
            ok: false,
            reason: previewFailureReason(error),
            path: key.path,
            ...(typeof (error as { code?: unknown })?.code === "string" ? { code: (error as { code: string }).code } : {}),
            ...(error instanceof Error ? { message: error.message } : {}),
          };
      remember(id, failure);
      return failure;
    } finally {
      clearTimeout(timer);
      inFlight.delete(id);
    }
  })();
  inFlight.set(id, run);
  return run;
}
