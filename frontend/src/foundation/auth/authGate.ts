// The sign-in gate's state machine: whether someone is signed in, restoring the sign-in through
// the daemon, sign-out from other windows, and the local services' state for the login panel.
// Every answer that arrives after an await is dropped when the gate was unmounted or a sign-in or
// sign-out happened meanwhile (the attempt counter moved).
import { createSignal } from "solid-js";
import type { AuthGateDeps } from "./authGateDeps";
import { createProviderSyncController, type ProviderSyncStatus } from "./providerSync";
import { subscribeServiceEvents } from "./serviceEvents";

export type AuthState = "checking" | "authenticated" | "unauthenticated";

export interface AuthGateTimings {
  /** Re-check of an unauthenticated window that shows an error. */
  recheckMs: number;
  cloudCheckMs: number;
  /** Each restore and status request at start. */
  requestLimitMs: number;
  providerSyncMs: number;
  /** Waiting for a daemon that is still starting. */
  daemonRetryMs: number;
  daemonDeadlineMs: number;
}

export const DEFAULT_AUTH_GATE_TIMINGS: AuthGateTimings = {
  recheckMs: 15_000,
  cloudCheckMs: 60_000,
  requestLimitMs: 5_000,
  providerSyncMs: 10_000,
  daemonRetryMs: 1_500,
  daemonDeadlineMs: 90_000,
};

export const POPUP_TOKEN_LIFETIME_S = 600;
export const AUTH_CHANNEL = "zuvi-auth";

export const CHECKING_TEXTS = {
  restoring: "正在恢复本地登录会话…",
  checking: "正在检查本地登录状态…",
  verifying: "正在验证云端登录凭据…",
} as const;

export interface CloudIssue {
  state: string;
  [key: string]: unknown;
}

export interface TokenAnswer {
  access_token?: unknown;
  expires_in?: unknown;
  default_ai_provider?: unknown;
  provider_pending?: unknown;
}

interface StatusAnswer {
  logged_in?: unknown;
  cloud_state?: unknown;
}

function loggedIn(status: unknown): boolean {
  return (status as StatusAnswer | null)?.logged_in === true;
}

function cloudIssueOf(status: unknown): CloudIssue | null {
  const answer = status as StatusAnswer | null;
  if (!loggedIn(answer)) return null;
  const cloud = answer?.cloud_state as { state?: unknown } | null | undefined;
  if (!cloud || typeof cloud !== "object" || typeof cloud.state !== "string" || cloud.state === "ok") return null;
  return cloud as CloudIssue;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return typeof error === "string" ? error : String(error);
}

export function splashAlreadyDone(win: Window, seen: string | null): boolean {
  const params = new URLSearchParams(win.location.search);
  return params.has("error") || win.__ZUVI_STARTUP_VIDEO_SKIPPED__ === true || seen === "1";
}

export type AuthGate = ReturnType<typeof createAuthGate>;

export function createAuthGate(deps: AuthGateDeps, timings: AuthGateTimings = DEFAULT_AUTH_GATE_TIMINGS) {
  const { win, auth, tokens, timers } = deps;
  const [state, setState] = createSignal<AuthState>(tokens.get() ? "authenticated" : "checking");
  const [splashDone, setSplashDone] = createSignal(splashAlreadyDone(win, deps.splashSeen()));
  const [loginError, setLoginError] = createSignal("");
  const [checkingText, setCheckingText] = createSignal<string>(CHECKING_TEXTS.restoring);
  const [providerStatus, setProviderStatus] = createSignal<ProviderSyncStatus>(null);
  const [daemonFatal, setDaemonFatal] = createSignal(false);
  const [daemonFatalDetail, setDaemonFatalDetail] = createSignal("");
  const [engineFatal, setEngineFatal] = createSignal(false);
  const [engineFatalDetail, setEngineFatalDetail] = createSignal("");
  const [daemonNotice, setDaemonNotice] = createSignal("");
  const [cloudIssue, setCloudIssue] = createSignal<CloudIssue | null>(null);

  let attempt = 0;
  let disposed = false;
  let suppressRestore = false;
  let recheckTimer: unknown = null;
  let cloudTimer: unknown = null;
  let restoring: Promise<void> | null = null;
  let channel: { close(): void } | null = null;
  let stopServiceEvents: (() => void) | null = null;

  const staleFrom = (mine: number) => () => disposed || attempt !== mine;

  const providerSync = createProviderSyncController({
    load: (signal) => auth.getDefaultAIProvider(signal),
    apply: (value) => deps.applyDefaultAIProvider(value),
    token: () => tokens.get(),
    subscribe: (listener) => tokens.onSessionChange(listener),
    status: setProviderStatus,
    timeoutMs: timings.providerSyncMs,
    setTimer: timers.setTimeout,
    clearTimer: timers.clearTimeout,
  });

  /** Runs one request with the start-up time limit, retried while the daemon is still starting. */
  function whileDaemonStarts<T>(run: (signal: AbortSignal) => Promise<T>, stale: () => boolean): Promise<T> {
    return deps.retryWhileDaemonDown(() => {
      const controller = new AbortController();
      const timer = timers.setTimeout(() => controller.abort(), timings.requestLimitMs);
      return run(controller.signal).finally(() => timers.clearTimeout(timer));
    }, () => !stale(), { retryMs: timings.daemonRetryMs, deadlineMs: timings.daemonDeadlineMs });
  }

  function applyTokenAnswer(answer: TokenAnswer | null | undefined): void {
    const token = answer?.access_token;
    if (typeof token !== "string" || !token) throw new Error("daemon 返回的登录凭据缺少 access_token");
    const pending = answer?.provider_pending === true;
    if (!pending) providerSync.complete();
    tokens.set(token, Number(answer?.expires_in));
    if (pending) providerSync.require();
    else if (answer?.default_ai_provider !== undefined) deps.applyDefaultAIProvider(answer.default_ai_provider);
  }

  function fail(error: unknown): void {
    deps.record(errorText(error), "error", "auth");
    setLoginError(deps.describeAuthErrorWithHint(error));
    setState("unauthenticated");
    scheduleRecheck();
  }

  function signOut(): void {
    attempt += 1;
    tokens.clear();
    auth.clearDesktopSession();
    setState("unauthenticated");
  }

  function reauthenticate(message?: string): void {
    suppressRestore = true;
    const issue = cloudIssue();
    setCloudIssue(null);
    setLoginError(
      message ||
        (issue?.state === "cloud_env_mismatch" ? "当前登录态来自其他环境，请重新登录" : "登录状态已失效，请重新登录"),
    );
    signOut();
  }

  function onAuthenticated(): void {
    suppressRestore = false;
    attempt += 1;
    setState("authenticated");
  }

  // ---- messages from this origin's windows -------------------------------------------------

  /** Only a window this page opened itself (the sign-in popup) may hand it a token. */
  function isOwnPopup(source: MessageEventSource | null): boolean {
    if (!source || source === win) return false;
    try {
      return (source as Window).opener === win;
    } catch {
      return false;
    }
  }

  function onWindowMessage(event: MessageEvent): void {
    if (disposed || event.origin !== win.location.origin) return;
    const data = event.data as { type?: unknown; token?: unknown; sessionToken?: unknown } | null;
    if (!data || typeof data !== "object") return;
    if (data.type === "authExpired") {
      signOut();
      return;
    }
    if (data.type !== "zuvi-popup-auth" || typeof data.token !== "string" || !data.token) return;
    if (!isOwnPopup(event.source)) return;
    suppressRestore = false;
    attempt += 1;
    if (typeof data.sessionToken === "string" && data.sessionToken.trim()) auth.initDesktopSession(data.sessionToken.trim());
    tokens.set(data.token, POPUP_TOKEN_LIFETIME_S);
    setState("authenticated");
  }

  // ---- start, restore and re-checks -------------------------------------------------------

  function takeErrorFromAddress(): void {
    const url = new URL(win.location.href);
    const { searchParams } = url;
    if (!searchParams.has("error") && !searchParams.has("message")) return;
    setLoginError(searchParams.get("message") ?? searchParams.get("error") ?? "");
    searchParams.delete("error");
    searchParams.delete("message");
    try {
      win.history.replaceState(win.history.state, "", url.pathname + url.search + url.hash);
    } catch {
      // the address keeps the parameters; nothing depends on their removal
    }
  }

  /** A window that starts signed in renews its token behind the content (for the provider). */
  function renewInBackground(stale: () => boolean): void {
    auth.refreshToken().then(
      (answer) => {
        if (!stale()) applyTokenAnswer(answer);
      },
      (error) => console.warn("[Zuvi] startup default AI provider sync failed:", error),
    );
  }

  async function begin(): Promise<void> {
    const mine = attempt;
    const stale = staleFrom(mine);
    try {
      const handBack = auth.consumeDesktopAuthFromLocation();
      if (handBack) {
        if (handBack.accessToken && handBack.expiresIn > 0) {
          tokens.set(handBack.accessToken, handBack.expiresIn);
          setState("authenticated");
          renewInBackground(stale);
        } else {
          const answer = await auth.refreshToken({ deferProvider: true });
          if (stale()) return;
          applyTokenAnswer(answer);
        }
        const opener = deps.isDesktopRuntime() ? null : (win.opener as Window | null);
        if (opener && opener !== win) {
          opener.postMessage(
            { type: "zuvi-popup-auth", token: tokens.get(), sessionToken: handBack.sessionToken },
            win.location.origin,
          );
          win.close();
          return;
        }
        setState("authenticated");
        return;
      }

      if (tokens.get()) {
        renewInBackground(stale);
        setState("authenticated");
        return;
      }

      setCheckingText(CHECKING_TEXTS.restoring);
      await whileDaemonStarts((signal) => auth.restoreDesktopSession(signal), stale);
      if (stale()) return;
      setCheckingText(CHECKING_TEXTS.checking);
      const status = await whileDaemonStarts((signal) => auth.getAuthStatus(undefined, signal), stale);
      if (stale()) return;
      if (!loggedIn(status)) {
        setState("unauthenticated");
        return;
      }
      setCheckingText(CHECKING_TEXTS.verifying);
      const answer = await auth.refreshToken({ deferProvider: true });
      if (stale()) return;
      applyTokenAnswer(answer);
      setState("authenticated");
    } catch (error) {
      if (stale()) return;
      fail(error);
    }
  }

  function restore(): Promise<void> {
    if (suppressRestore || disposed) return Promise.resolve();
    if (restoring) return restoring;
    const stale = staleFrom(attempt);
    const run = (async () => {
      try {
        await whileDaemonStarts((signal) => auth.restoreDesktopSession(signal), stale);
        if (stale()) return;
        const status = await whileDaemonStarts((signal) => auth.getAuthStatus(undefined, signal), stale);
        if (stale()) return;
        if (loggedIn(status)) {
          const answer = await auth.refreshToken({ deferProvider: true });
          if (stale()) return;
          applyTokenAnswer(answer);
          setState("authenticated");
        } else {
          setState("unauthenticated");
        }
        setLoginError("");
        setDaemonFatal(false);
        setDaemonFatalDetail("");
      } catch {
        if (!stale()) scheduleRecheck();
      }
    })().finally(() => {
      if (restoring === run) restoring = null;
    });
    restoring = run;
    return run;
  }

  function scheduleRecheck(): void {
    if (disposed) return;
    if (recheckTimer !== null) timers.clearTimeout(recheckTimer);
    recheckTimer = timers.setTimeout(() => {
      recheckTimer = null;
      void recheck();
    }, timings.recheckMs);
  }

  async function recheck(): Promise<void> {
    if (disposed || state() !== "unauthenticated" || !(loginError() || daemonFatal())) return;
    const stale = staleFrom(attempt);
    try {
      await auth.getAuthStatus();
    } catch {
      if (!stale()) scheduleRecheck();
      return;
    }
    if (!stale()) await restore();
  }

  async function checkCloudState(): Promise<void> {
    if (disposed || state() !== "authenticated") return;
    providerSync.retry();
    const stale = staleFrom(attempt);
    try {
      const status = await auth.getAuthStatus();
      if (!stale()) setCloudIssue(cloudIssueOf(status));
    } catch {
      // the next check asks again
    }
  }

  function startCloudChecks(): void {
    if (disposed || cloudTimer !== null) return;
    void checkCloudState();
    cloudTimer = timers.setInterval(() => void checkCloudState(), timings.cloudCheckMs);
  }

  function start(): void {
    takeErrorFromAddress();
    win.addEventListener("message", onWindowMessage);
    const opened = deps.openChannel(AUTH_CHANNEL, (data) => {
      if ((data as { type?: unknown } | null)?.type === "logout" && !disposed) signOut();
    });
    channel = opened;
    const subscribing = subscribeServiceEvents(deps, {
      isDisposed: () => disposed,
      afterFatalAndReady: startCloudChecks,
      authState: state,
      shownError: () => Boolean(loginError()) || daemonFatal(),
      restore: () => void restore(),
      scheduleRecheck,
      setDaemonFatal: (shown, detail) => {
        setDaemonFatal(shown);
        setDaemonFatalDetail(detail);
      },
      setEngineFatal: (shown, detail) => {
        setEngineFatal(shown);
        setEngineFatalDetail(detail);
      },
      engineFatal,
      setNotice: setDaemonNotice,
    });
    stopServiceEvents = subscribing.stop;
    const mine = attempt;
    void subscribing.done.then(() => {
      if (!disposed && attempt === mine) return begin();
      return undefined;
    });
  }

  function dispose(): void {
    if (disposed) return;
    disposed = true;
    win.removeEventListener("message", onWindowMessage);
    channel?.close();
    channel = null;
    stopServiceEvents?.();
    if (recheckTimer !== null) timers.clearTimeout(recheckTimer);
    if (cloudTimer !== null) timers.clearInterval(cloudTimer);
    recheckTimer = cloudTimer = null;
    providerSync.dispose();
  }

  return {
    state,
    splashDone,
    markSplashDone: () => setSplashDone(true),
    loginError,
    checkingText,
    providerStatus,
    daemonFatal,
    daemonFatalDetail,
    engineFatal,
    engineFatalDetail,
    daemonNotice,
    cloudIssue,
    start,
    dispose,
    signOut,
    reauthenticate,
    onAuthenticated,
    retryProviderSync: () => providerSync.retry(),
  };
}
