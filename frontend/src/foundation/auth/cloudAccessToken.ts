// The cloud access token the daemon issues for cloud requests: cached per session, one request at
// a time, and answered locally during a cool-down after the daemon rate-limits us.
import type { CloudAccessTokenInfo } from "../cloud/credentials";

export const CLOUD_TOKEN_LIFETIME_MS = 300_000;
export const DEFAULT_COOL_DOWN_MS = 60_000;
export const MAX_COOL_DOWN_MS = 600_000;

export class CloudAccessTokenError extends Error {
  constructor(message: string, readonly status: number, readonly code: string, readonly retryAfter?: number) {
    super(message);
    this.name = "CloudAccessTokenError";
  }
}

export interface CloudTokenDeps {
  /** The current access token; the cache is keyed by it. */
  sessionKey(): string;
  requestToken(appId?: string): Promise<Record<string, unknown> | null | undefined>;
  fetchNickname?(accessToken: string): Promise<string | undefined>;
  /** A 401 from the daemon: it lost the login. */
  onSessionLost?(error: unknown): void;
  now?(): number;
}

export function createCloudAccessTokenCache(deps: CloudTokenDeps) {
  const now = deps.now ?? (() => Date.now());
  const cache = new Map<string, { info: CloudAccessTokenInfo; expiresAt: number }>();
  const inFlight = new Map<string, Promise<CloudAccessTokenInfo>>();
  const coolDowns = new Map<string, number>();

  async function fetchNew(key: string, appId?: string): Promise<CloudAccessTokenInfo> {
    let answer: Record<string, unknown> | null | undefined;
    try {
      answer = await deps.requestToken(appId);
      coolDowns.delete(key);
    } catch (error) {
      const failure = error as { name?: string; status?: number; code?: string; retryAfter?: number; message?: string };
      if (failure?.status === 429 && failure.code !== "rate_limited_cooldown") {
        const seconds = failure.retryAfter ?? 0;
        coolDowns.set(key, now() + (seconds > 0 ? Math.min(seconds * 1000, MAX_COOL_DOWN_MS) : DEFAULT_COOL_DOWN_MS));
      }
      if (failure?.name === "AuthRequestError") {
        // A local token mismatch is between this page and the daemon; the login itself is fine.
        if (failure.status === 401 && failure.code !== "local_auth_required") deps.onSessionLost?.(error);
        throw error;
      }
      throw new CloudAccessTokenError(failure?.message || "获取云端 access_token 失败", 502, "cloud_token_failed");
    }
    const accessToken = typeof answer?.access_token === "string" ? answer.access_token : "";
    if (!accessToken) {
      throw new CloudAccessTokenError("daemon 返回的 cloud-provider-token 响应缺少 access_token", 502, "missing_cloud_token");
    }
    const info: CloudAccessTokenInfo = { accessToken };
    if (answer?.user_id !== undefined && answer.user_id !== null) info.userId = String(answer.user_id);
    const name = [answer?.user_name, answer?.userName, answer?.username, answer?.nickname].find(
      (value) => typeof value === "string" && value !== "",
    ) as string | undefined;
    if (name) info.userName = name;
    cache.set(key, { info, expiresAt: now() + CLOUD_TOKEN_LIFETIME_MS });
    if (!name && deps.fetchNickname) {
      const nickname = await deps.fetchNickname(accessToken).catch(() => undefined);
      if (nickname) info.userName = nickname;
    }
    return info;
  }

  function get(appId?: string): Promise<CloudAccessTokenInfo> {
    const key = deps.sessionKey();
    const cached = cache.get(key);
    if (cached && cached.expiresAt > now()) return Promise.resolve(cached.info);
    const running = inFlight.get(key);
    if (running) return running;
    const until = coolDowns.get(key);
    if (until !== undefined && until > now()) {
      const seconds = Math.max(1, Math.ceil((until - now()) / 1000));
      return Promise.reject(
        new CloudAccessTokenError(`云端凭据处于限流冷却中，约 ${seconds} 秒后重试`, 429, "rate_limited_cooldown", seconds),
      );
    }
    const request = fetchNew(key, appId).finally(() => {
      if (inFlight.get(key) === request) inFlight.delete(key);
    });
    inFlight.set(key, request);
    return request;
  }

  function clear(): void {
    cache.clear();
    inFlight.clear();
    coolDowns.clear();
  }

  return { getCloudAccessToken: get, clearCloudAccessTokenCache: clear };
}

export const SESSION_EXPIRED_RELOAD_MIN_INTERVAL_MS = 300_000;

export function sessionExpiredReloadThrottled(
  lastReloadAt: unknown,
  now: number,
  interval = SESSION_EXPIRED_RELOAD_MIN_INTERVAL_MS,
): boolean {
  if (typeof lastReloadAt !== "number" || !Number.isFinite(lastReloadAt)) return false;
  return Math.abs(now - lastReloadAt) < interval;
}
