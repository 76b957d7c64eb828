// The window's access token: renewed before it expires, retried with back-off when renewal fails
// for a passing reason, cleared (and the window signed out) when it fails for good.
import { decodeJwtPayload } from "../cloud/jwtPayload";

export const RENEW_BEFORE_EXPIRY_MS = 60_000;
export const MIN_RENEW_DELAY_MS = 1_000;
/** Timers fire at once for larger delays, so a huge lifetime is clamped to this. */
export const MAX_TIMER_DELAY_MS = 2 ** 31 - 1;
export const REFRESH_TIMEOUT_MS = 10_000;

export interface RefreshAnswer {
  access_token?: string;
  expires_in?: number;
  default_ai_provider?: unknown;
}

export interface SessionTokenDeps {
  refreshToken(): Promise<RefreshAnswer | null | undefined>;
  clearCloudAccessTokenCache(): void;
  applyDefaultAIProvider?(description: unknown): void;
  onAuthExpired(): void;
  setTimer?(run: () => void, ms: number): unknown;
  clearTimer?(handle: unknown): void;
}

const TERMINAL_CODES = new Set([
  "cloud_jwt_expired", "device_session_invalid", "not_logged_in", "unauthorized",
  "invalid_grant", "invalid_refresh_token", "cloud_env_mismatch", "native_login_disabled",
]);
// A local token mismatch is the daemon asking for its own local token again, not a lost login.
const PASSING_CODES = new Set(["cloud_refresh_unavailable", "network_error", "local_auth_required"]);

export function isTerminalRefreshError(error: unknown): boolean {
  const failure = error as { message?: unknown; code?: unknown; status?: unknown } | null;
  if (error instanceof Error && failure?.message === "refresh_timeout" && !failure?.code) return false;
  const code = typeof failure?.code === "string" ? failure.code : "";
  if (TERMINAL_CODES.has(code)) return true;
  if (PASSING_CODES.has(code)) return false;
  return failure?.status === 401 || failure?.status === 403;
}

/** Delay before renewing a token that lives `expiresIn` seconds; nonsense lifetimes are clamped. */
export function renewalDelayMs(expiresIn: unknown): number {
  const seconds = typeof expiresIn === "number" && Number.isFinite(expiresIn) ? expiresIn : 0;
  const delay = (seconds - RENEW_BEFORE_EXPIRY_MS / 1000) * 1000;
  return Math.min(Math.max(delay, MIN_RENEW_DELAY_MS), MAX_TIMER_DELAY_MS);
}

export function retryDelayMs(retry: number): number {
  return Math.min(30_000 * 2 ** retry, 300_000);
}

export function getSessionSubject(token: string | null): string | null {
  const claims = decodeJwtPayload(token);
  const sub = claims?.sub;
  if (!claims || !((typeof sub === "string" && sub !== "") || typeof sub === "number")) return null;
  return JSON.stringify([typeof claims.iss === "string" ? claims.iss : "", String(sub)]);
}

export type SessionTokenStore = ReturnType<typeof createSessionTokenStore>;

export function createSessionTokenStore(deps: SessionTokenDeps) {
  const setTimer = deps.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer = deps.clearTimer ?? ((handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  let token: string | null = null;
  let timer: unknown = null;
  let renewing: Promise<void> | null = null;
  let generation = 0;
  let retries = 0;
  const changeListeners = new Set<(token: string | null) => void>();
  const setListeners = new Set<(token: string) => void>();

  function cancelTimer(): void {
    if (timer !== null) clearTimer(timer);
    timer = null;
  }

  function invalidate(): void {
    generation += 1;
    token = null;
    renewing = null;
    cancelTimer();
    deps.clearCloudAccessTokenCache();
  }

  function schedule(ms: number): void {
    cancelTimer();
    timer = setTimer(() => {
      timer = null;
      void refresh();
    }, ms);
  }

  function set(next: string, expiresIn: number): void {
    invalidate();
    token = next;
    retries = 0;
    schedule(renewalDelayMs(expiresIn));
    for (const listener of [...changeListeners]) listener(next);
    for (const listener of [...setListeners]) listener(next);
  }

  function clear(): void {
    invalidate();
    for (const listener of [...changeListeners]) listener(null);
  }

  function scheduleRetry(): void {
    if (token === null) return;
    schedule(retryDelayMs(retries));
    retries += 1;
  }

  async function renew(started: number): Promise<void> {
    let timeout: unknown = null;
    try {
      const answer = await Promise.race([
        deps.refreshToken(),
        new Promise<never>((_, reject) => {
          timeout = setTimer(() => reject(new Error("refresh_timeout")), REFRESH_TIMEOUT_MS);
        }),
      ]);
      if (started !== generation) return;
      if (answer?.access_token) {
        set(answer.access_token, answer.expires_in as number);
        if (answer.default_ai_provider !== undefined) deps.applyDefaultAIProvider?.(answer.default_ai_provider);
      } else {
        clear();
      }
    } catch (error) {
      if (started !== generation) return;
      if (isTerminalRefreshError(error)) {
        clear();
        deps.onAuthExpired();
      } else {
        scheduleRetry();
      }
    } finally {
      if (timeout !== null) clearTimer(timeout);
    }
  }

  function refresh(): Promise<void> {
    if (renewing) return renewing;
    const started = generation;
    const run = renew(started).finally(() => {
      if (renewing === run) renewing = null;
    });
    renewing = run;
    return run;
  }

  return {
    set,
    clear,
    refresh,
    get: () => token,
    getSessionGeneration: () => generation,
    getSessionSubject: () => getSessionSubject(token),
    onSessionChange(listener: (token: string | null) => void): () => void {
      changeListeners.add(listener);
      return () => changeListeners.delete(listener);
    },
    onSet(listener: (token: string) => void): () => void {
      setListeners.add(listener);
      return () => setListeners.delete(listener);
    },
  };
}
