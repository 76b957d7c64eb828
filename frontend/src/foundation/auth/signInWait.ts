// Waiting for a sign-in that runs in the browser: the daemon's status is polled until it reports
// the login for our state, with growing pauses while the daemon rate-limits us.
import { AuthRequestError } from "../cloud/errors";

export const SIGN_IN_WAIT_MS = 1_200_000;
export const STATUS_POLL_MS = 1_500;
export const RATE_LIMIT_BACKOFF_START_MS = 2_000;
export const RATE_LIMIT_BACKOFF_MAX_MS = 15_000;
export const RATE_LIMIT_DEFAULT_RETRY_AFTER_S = 5;

export const POPUP_CLOSED_MESSAGE = "登录窗口已关闭，请重新登录";
export const SIGN_IN_TIMEOUT_MESSAGE = "登录超时，请重新尝试";

export interface AuthStatusAnswer {
  logged_in?: boolean;
  error?: unknown;
  session_token?: unknown;
}

export interface SignInWaitDeps {
  getAuthStatus(state?: string): Promise<AuthStatusAnswer>;
  /** Finishes the sign-in: adopts the session token (when one is given), renews and applies. */
  complete(sessionToken: string | undefined): Promise<void>;
  /** Subscribes to the shell's sign-in callbacks; resolves to the unsubscribe function. */
  listenCallback?(handler: (payload: { state?: string | null } | null | undefined) => void): Promise<() => void>;
  now?(): number;
  setTimer?(run: () => void, ms: number): unknown;
  clearTimer?(handle: unknown): void;
}

export interface SignInWaitOptions {
  state?: string;
  popup?: { closed: boolean } | null;
  /** Called with true once the status endpoint answered 429 twice in a row, false when that ends. */
  onServerBusy?(busy: boolean): void;
}

/** The pause after a 429: the server's Retry-After (5 s when absent) or the back-off, whichever is longer. */
export function rateLimitWaitMs(retryAfterSeconds: number | undefined, backoffMs: number): number {
  const seconds = retryAfterSeconds && retryAfterSeconds > 0 ? retryAfterSeconds : RATE_LIMIT_DEFAULT_RETRY_AFTER_S;
  return Math.max(seconds * 1000, backoffMs);
}

function failureOf(answer: AuthStatusAnswer | null | undefined): Error | null {
  const error = answer?.error;
  if (error === undefined || error === null || error === "" || error === false) return null;
  return new Error(typeof error === "string" ? error : JSON.stringify(error));
}

function sessionTokenOf(answer: AuthStatusAnswer, state: string | undefined): string | undefined {
  const token = answer.session_token;
  return state && typeof token === "string" && token.trim() ? token.trim() : undefined;
}

export async function waitForSignIn(deps: SignInWaitDeps, options: SignInWaitOptions = {}): Promise<void> {
  const now = deps.now ?? (() => Date.now());
  const setTimer = deps.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer = deps.clearTimer ?? ((handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const { state, popup } = options;
  const deadline = now() + SIGN_IN_WAIT_MS;

  // A callback from the shell cuts the current pause short; one that arrives mid-request makes
  // the next pause end at once.
  let woken = false;
  let wake: (() => void) | null = null;
  const onCallback = (payload: { state?: string | null } | null | undefined) => {
    const callbackState = payload?.state ?? "";
    if (callbackState && state && callbackState !== state) return;
    woken = true;
    wake?.();
  };
  let unlisten: (() => void) | null = null;
  let finished = false;
  if (deps.listenCallback) {
    void deps.listenCallback(onCallback).then(
      (stop) => (finished ? stop() : (unlisten = stop)),
      () => undefined,
    );
  }
  const pause = (ms: number) =>
    new Promise<void>((resolve) => {
      if (woken) {
        woken = false;
        resolve();
        return;
      }
      const timer = setTimer(() => done(), ms);
      const done = () => {
        clearTimer(timer);
        wake = null;
        woken = false;
        resolve();
      };
      wake = done;
    });

  let rateLimited = 0;
  let backoff = RATE_LIMIT_BACKOFF_START_MS;
  const setServerBusy = (busy: boolean) => options.onServerBusy?.(busy);
  try {
    while (now() < deadline) {
      if (popup?.closed) {
        let answer: AuthStatusAnswer | null = null;
        if (state) answer = await deps.getAuthStatus(state).catch(() => null);
        const failure = failureOf(answer);
        if (failure) throw failure;
        if (answer?.logged_in) return await deps.complete(sessionTokenOf(answer, state));
        throw new Error(POPUP_CLOSED_MESSAGE);
      }
      let wait = STATUS_POLL_MS;
      let answer: AuthStatusAnswer | null = null;
      try {
        answer = await deps.getAuthStatus(state);
        rateLimited = 0;
        backoff = RATE_LIMIT_BACKOFF_START_MS;
        setServerBusy(false);
      } catch (error) {
        if (!(error instanceof AuthRequestError) || error.status !== 429) throw error;
        rateLimited += 1;
        if (rateLimited >= 2) setServerBusy(true);
        wait = rateLimitWaitMs(error.retryAfter, backoff);
        backoff = Math.min(backoff * 2, RATE_LIMIT_BACKOFF_MAX_MS);
      }
      if (answer) {
        const failure = failureOf(answer);
        if (failure) throw failure;
        if (answer.logged_in) return await deps.complete(sessionTokenOf(answer, state));
      }
      await pause(wait);
    }
    throw new Error(SIGN_IN_TIMEOUT_MESSAGE);
  } finally {
    finished = true;
    (unlisten as (() => void) | null)?.();
    setServerBusy(false);
  }
}
