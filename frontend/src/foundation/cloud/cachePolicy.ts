// Which GET answers the gateway keeps, and for how long.
export const DEFAULT_CACHE_LIFETIME_MS = 30_000;
const SHORT_LIVED = new Map([
  ["/api/v1/user/points", 20_000],
  ["/api/v1/billing/statement", 20_000],
]);
const NEVER_CACHED = new Set([
  "/auth/status",
  "/auth/sse-ticket",
  "/auth/default-ai-provider",
  "/api/v1/prompt-tips/new-session",
  "/api/v1/user/help-center/customer-service",
]);
const NEVER_CACHED_PREFIXES = [
  "/api/v1/user/cards",
  "/api/v1/user/follow-requests",
  "/api/v1/user/relationship",
  "/api/v1/user/presence",
  "/api/v1/user/blocks",
];

export function stripQueryAndFragment(path: string): string {
  return path.replace(/[?#].*$/s, "");
}

/**
 * Whether a GET of this (routed) path may be answered from the cache. The daemon's sign-in
 * reads are never cached: a kept answer could bring back a session that was signed out.
 */
export function isCacheablePath(path: string, target: "daemon" | "cloud"): boolean {
  const bare = stripQueryAndFragment(path);
  if (target === "daemon" && (bare === "/auth" || bare.startsWith("/auth/"))) return false;
  if (NEVER_CACHED.has(bare)) return false;
  return !NEVER_CACHED_PREFIXES.some((prefix) => bare.startsWith(prefix));
}

export function cacheLifetimeMs(path: string): number {
  return SHORT_LIVED.get(stripQueryAndFragment(path)) ?? DEFAULT_CACHE_LIFETIME_MS;
}
