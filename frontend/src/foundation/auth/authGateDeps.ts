// What the sign-in gate uses from the rest of the frontend, gathered in one object so tests can
// hand it fakes and injected timers.
import {
  adoptDaemonPort,
  adoptEnginePort,
  isDesktopRuntime,
  listenDaemonFatal,
  listenDaemonPortFallback,
  listenDaemonReady,
  listenEngineFatal,
  listenEnginePortFallback,
  listenEngineReady,
  readStoredString,
  recordDiagnosticEvent,
  type ShellUnlisten,
} from "../bridge";
import { translate, type TranslateValues } from "../i18n";
import { showToast, type ToastLevel } from "../ui/toast";
import { authClient, sessionTokens, setDefaultAIProviderHandler } from "./authClient";
import { describeAuthErrorWithHint } from "./authErrors";
import { applyDefaultAIProvider } from "./defaultAIProvider";
import type { HandBack } from "./handBack";
import { retryWhileDaemonDown } from "./retryWhileDaemonDown";
import { SPLASH_SEEN_KEY } from "./splashPlayback";
import { AUTH_CHANNEL, type TokenAnswer } from "./authGate";

// The handlers read their payloads defensively, so any payload type is accepted here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Listen = (handler: (payload: any) => void) => Promise<ShellUnlisten>;

export interface AuthGateTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface AuthGateDeps {
  win: Window;
  auth: {
    consumeDesktopAuthFromLocation(): HandBack | null;
    initDesktopSession(token: string): void;
    restoreDesktopSession(signal?: AbortSignal): Promise<boolean>;
    clearDesktopSession(): void;
    getAuthStatus(state?: string, signal?: AbortSignal): Promise<unknown>;
    refreshToken(options?: { deferProvider?: boolean }): Promise<TokenAnswer | null | undefined>;
    getDefaultAIProvider(signal?: AbortSignal): Promise<unknown>;
  };
  tokens: {
    get(): string | null;
    set(token: string, expiresIn: number): void;
    clear(): void;
    onSessionChange(listener: (token: string | null) => void): () => void;
  };
  shell: {
    listenDaemonReady: Listen;
    listenDaemonFatal: Listen;
    listenEngineFatal: Listen;
    listenEngineReady: Listen;
    listenDaemonPortFallback: Listen;
    listenEnginePortFallback: Listen;
    adoptDaemonPort(value: unknown): string | null;
    adoptEnginePort(value: unknown): string | null;
  };
  retryWhileDaemonDown<T>(
    operation: () => Promise<T>,
    stillValid: () => boolean,
    timings?: { retryMs?: number; deadlineMs?: number },
  ): Promise<T>;
  describeAuthErrorWithHint(error: unknown): string;
  applyDefaultAIProvider(provider: unknown): void;
  record(message: string, level: string, service: string): void;
  toast(text: string, level: ToastLevel): void;
  translate(key: string, values?: TranslateValues): string;
  isDesktopRuntime(): boolean;
  splashSeen(): string | null;
  /** Opens a broadcast channel; null where the browser has none. */
  openChannel(name: string, onMessage: (data: unknown) => void): { close(): void } | null;
  timers: AuthGateTimers;
}

export const browserTimers: AuthGateTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

function openBroadcastChannel(name: string, onMessage: (data: unknown) => void) {
  if (typeof BroadcastChannel !== "function") return null;
  const channel = new BroadcastChannel(name);
  channel.onmessage = (event) => onMessage(event.data);
  return channel;
}

/** Tells every other window of this origin to sign out. */
export function broadcastSignOut(): void {
  if (typeof BroadcastChannel !== "function") return;
  const channel = new BroadcastChannel(AUTH_CHANNEL);
  channel.postMessage({ type: "logout" });
  channel.close();
}

export function browserAuthGateDeps(): AuthGateDeps {
  // Renewals of the token store hand the provider description on the same way.
  setDefaultAIProviderHandler(applyDefaultAIProvider);
  return {
    win: window,
    auth: authClient,
    tokens: sessionTokens,
    shell: {
      listenDaemonReady: listenDaemonReady,
      listenDaemonFatal: listenDaemonFatal,
      listenEngineFatal: listenEngineFatal,
      listenEngineReady: listenEngineReady,
      listenDaemonPortFallback: listenDaemonPortFallback,
      listenEnginePortFallback: listenEnginePortFallback,
      adoptDaemonPort,
      adoptEnginePort,
    },
    retryWhileDaemonDown,
    describeAuthErrorWithHint,
    applyDefaultAIProvider,
    record: recordDiagnosticEvent,
    toast: (text, level) => void showToast(text, level),
    translate: (key, values) => translate(key, values),
    isDesktopRuntime,
    splashSeen: () => readStoredString(SPLASH_SEEN_KEY),
    openChannel: openBroadcastChannel,
    timers: browserTimers,
  };
}
