import { agentBaseUrl } from "../bridge";

const ASSET_ID = /^[0-9a-f]{64}$/;
const MAX_DEPTH = 16;

export function isAssetId(value: unknown): value is string {
  return typeof value === "string" && ASSET_ID.test(value);
}

export function absoluteEngineUrl(url: string): string {
  return url.startsWith("/") ? `${agentBaseUrl()}${url}` : url;
}

/** Copies the value, making the URLs of stored images absolute against the engine. */
export function resolveStoredImageUrls<T>(value: T): T {
  return walk(value, 0) as T;
}

function walk(value: unknown, depth: number): unknown {
  if (!value || typeof value !== "object" || depth > MAX_DEPTH) return value;
  if (Array.isArray(value)) return value.map((item) => walk(item, depth + 1));
  const source = value as Record<string, unknown>;
  const copy: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(source)) copy[key] = walk(item, depth + 1);
  if (
    typeof source.path === "string" &&
    isAssetId(source.assetId) &&
    typeof source.url === "string" &&
    source.url.startsWith(`/agent/asset/${source.assetId}?`)
  ) {
    copy.url = absoluteEngineUrl(source.url);
  }
  return copy;
}
