// The sign-in client: the daemon's sign-in endpoints, the window's tokens and a few account
// reads, wired to the gateway and to the engine client's token seam.
import {
  accountApiBaseUrl,
  adoptDaemonPort,
  adoptEnginePort,
  listenDaemonFatal,
  listenDaemonPortFallback,
  listenDaemonReady,
  listenDesktopAuthCallback,
  listenEngineFatal,
  listenEnginePortFallback,
  listenEngineReady,
  readStoredJson,
  writeStoredJson,
} from "../bridge";
import { installGatewayCredentials } from "../cloud/credentials";
import { AuthRequestError } from "../cloud/errors";
import { gatewayRequest } from "../cloud/gateway";
import { setAccessTokenSource } from "../engine/accessToken";
import { accountMethods } from "./accountMethods";
import { createCloudAccessTokenCache, sessionExpiredReloadThrottled } from "./cloudAccessToken";
import { addressWithoutHandBack, readHandBack, type HandBack } from "./handBack";
import { clearDesktopSession, desktopSessionToken, initDesktopSession, restoreDesktopSession } from "./desktopSession";
import { createSessionTokenStore, type RefreshAnswer } from "./sessionTokens";

const post = (path: string, body?: unknown, headers?: Record<string, string>) =>
  gatewayRequest(path, { method: "POST", body: body === undefined ? undefined : JSON.stringify(body), headers });

function appIdHeaders(appId?: string): Record<string, string> | undefined {
  return appId ? { "X-Zuvi-App-Id": appId, "X-Tovu-App-Id": appId } : undefined;
}

export async function fetchProfileWithToken(accessToken: string): Promise<Record<string, unknown>> {
  const response = await fetch(`${accountApiBaseUrl()}/api/v1/user/profile`, {
    credentials: "omit",
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  if (!response.ok) throw new AuthRequestError(response.status, `Auth request failed: ${response.status}`);
  return response.json() as Promise<Record<string, unknown>>;
}

let applyDefaultAIProvider: ((description: unknown) => void) | undefined;
export function setDefaultAIProviderHandler(handler: ((description: unknown) => void) | undefined): void {
  applyDefaultAIProvider = handler;
}

export const sessionTokens = createSessionTokenStore({
  refreshToken: () => authClient.refreshToken(),
  clearCloudAccessTokenCache: () => cloudTokens.clearCloudAccessTokenCache(),
  applyDefaultAIProvider: (description) => applyDefaultAIProvider?.(description),
  onAuthExpired: () => globalThis.window?.postMessage?.({ type: "authExpired" }, "*"),
});

export const cloudTokens = createCloudAccessTokenCache({
  sessionKey: () => sessionTokens.get() ?? "",
  requestToken: (appId) => authClient.getCloudProviderToken(appId) as Promise<Record<string, unknown>>,
  fetchNickname: async (token) => {
    const nickname = (await fetchProfileWithToken(token)).nickname;
    return typeof nickname === "string" ? nickname : undefined;
  },
  onSessionLost: () => reloadAfterLostSession(),
});

const RELOAD_AT_KEY = "zuvi:auth:session-expired-reload-at";
let reloadedForLostSession = false;

/** The daemon lost the login: forget it and reload, at most once per page and per 5 minutes. */
function reloadAfterLostSession(): void {
  if (typeof window === "undefined") return;
  clearDesktopSession();
  const now = Date.now();
  if (reloadedForLostSession || sessionExpiredReloadThrottled(readStoredJson<number>(RELOAD_AT_KEY), now)) return;
  reloadedForLostSession = true;
  writeStoredJson(RELOAD_AT_KEY, now);
  // Read when the timer fires: the page (a test's document) may be gone by then.
  setTimeout(() => globalThis.window?.location?.reload(), 50);
}

installGatewayCredentials({
  accessToken: () => sessionTokens.get(),
  desktopSessionToken,
  cloudAccessToken: (appId) => cloudTokens.getCloudAccessToken(appId),
  clearCloudAccessTokenCache: () => cloudTokens.clearCloudAccessTokenCache(),
  onSessionChange: (listener) => sessionTokens.onSessionChange(listener),
});

setAccessTokenSource({
  current: () => sessionTokens.get(),
  refresh: () => sessionTokens.refresh(),
  subscribe: (listener) => sessionTokens.onSessionChange(() => listener()),
});

export const authClient = {
  consumeDesktopAuthFromLocation(location: Location = globalThis.location): HandBack | null {
    const handBack = readHandBack(location);
    if (!handBack) return null;
    initDesktopSession(handBack.sessionToken);
    const address = addressWithoutHandBack(location);
    if (address !== null) globalThis.history?.replaceState(globalThis.history.state, "", address);
    return handBack;
  },
  initDesktopSession,
  restoreDesktopSession,
  clearDesktopSession,
  login: (loginHint: string, source?: string) =>
    post("/auth/login", { login_hint: loginHint, ...(source === undefined ? {} : { source }) }) as Promise<{ url: string; state: string }>,
  refreshToken: ({ deferProvider = false } = {}) =>
    post(deferProvider ? "/auth/token?provider=deferred" : "/auth/token") as Promise<RefreshAnswer & { provider_pending?: boolean }>,
  async getDefaultAIProvider(signal?: AbortSignal): Promise<unknown> {
    const answer = await gatewayRequest<Record<string, unknown>>("/auth/default-ai-provider", { signal });
    if (!answer || !("default_ai_provider" in answer)) throw new Error("Zuvi.AI 配置响应不完整");
    return answer.default_ai_provider;
  },
  issueSSETicket: () => post("/auth/sse-ticket"),
  getCloudProviderToken: (appId?: string) => post("/auth/cloud-provider-token", undefined, appIdHeaders(appId)),
  getKiloProviderToken: (appId?: string) => post("/auth/kilo-provider-token", undefined, appIdHeaders(appId)),
  async logout(): Promise<void> {
    try {
      await post("/auth/logout");
    } finally {
      clearDesktopSession();
    }
  },
  getAuthStatus: (state?: string, signal?: AbortSignal) =>
    gatewayRequest(state ? `/auth/status?state=${encodeURIComponent(state)}` : "/auth/status", { signal }),
  updateMobileRuntimeState: (workspacePath: string) => post("/auth/mobile/runtime", { workspace_path: workspacePath }),
  getUserInfo: () => gatewayRequest("/auth/user"),
  adoptDaemonPort,
  adoptEnginePort,
  listenDesktopAuthCallback,
  listenDaemonReady,
  listenDaemonFatal,
  listenEngineReady,
  listenEngineFatal,
  listenDaemonPortFallback,
  listenEnginePortFallback,
  ...accountMethods,
};
