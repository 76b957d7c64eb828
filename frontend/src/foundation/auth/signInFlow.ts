// The login panel's actions: sign in through the system browser (inside the shell) or a popup
// (in a browser), and restart the local services, each ending signed in or with a message.
import {
  DESKTOP_COMMANDS,
  invokeDesktop,
  isDesktopRuntime,
  listenDesktopAuthCallback,
  openUrlWithFallback,
  restartLocalServices,
} from "../bridge";
import { authClient, sessionTokens } from "./authClient";
import { applyDefaultAIProvider } from "./defaultAIProvider";
import { retryWhileDaemonDown } from "./retryWhileDaemonDown";
import { waitForSignIn, type AuthStatusAnswer, type SignInWaitDeps } from "./signInWait";

export const LOGIN_POPUP_NAME = "zuvi-login";
export const LOGIN_POPUP_FEATURES = "width=500,height=700";
export const OPEN_LOGIN_PAGE_FAILED = "无法打开登录授权页";
export const SERVICES_RESTORED_MESSAGE = "本地服务已恢复，请继续登录";

// The sign-in page is a web page; any other scheme (javascript:, file:, a custom handler) from
// whatever answers on the daemon's port is refused rather than opened.
function isWebAddress(url: unknown): url is string {
  if (typeof url !== "string") return false;
  try {
    const { protocol } = new URL(url);
    return protocol === "https:" || protocol === "http:";
  } catch {
    return false;
  }
}

/** Renews the access token and takes it on, with the default AI provider it carries. */
export async function adoptRenewedToken(): Promise<void> {
  const answer = await authClient.refreshToken();
  if (!answer?.access_token) throw new Error("登录失败");
  sessionTokens.set(answer.access_token, answer.expires_in as number);
  if (answer.default_ai_provider !== undefined) applyDefaultAIProvider(answer.default_ai_provider);
}

async function completeSignIn(sessionToken: string | undefined): Promise<void> {
  if (sessionToken) authClient.initDesktopSession(sessionToken);
  await adoptRenewedToken();
}

export function signInWaitDeps(): SignInWaitDeps {
  return {
    getAuthStatus: (state) => authClient.getAuthStatus(state) as Promise<AuthStatusAnswer>,
    complete: completeSignIn,
    listenCallback: (handler) => listenDesktopAuthCallback(handler),
  };
}

export interface SignInCallbacks {
  onServerBusy(busy: boolean): void;
  /** Test seam: the waiting's clock and timers. */
  waitDeps?: Partial<SignInWaitDeps>;
}

/**
 * Runs one sign-in. Resolves true once signed in, false when the page itself navigated to the
 * sign-in page (a blocked popup); fails with the reason otherwise.
 */
export async function signIn(callbacks: SignInCallbacks): Promise<boolean> {
  const inShell = isDesktopRuntime();
  const deps = { ...signInWaitDeps(), ...callbacks.waitDeps };
  let popup: Window | null = null;
  try {
    if (!inShell) popup = window.open("", LOGIN_POPUP_NAME, LOGIN_POPUP_FEATURES);
    const { url, state } = await authClient.login("", inShell ? "desktop" : "web");
    if (!isWebAddress(url)) throw new Error(OPEN_LOGIN_PAGE_FAILED);
    if (inShell) {
      if ((await openUrlWithFallback(url)) === "failed") throw new Error(OPEN_LOGIN_PAGE_FAILED);
      await waitForSignIn(deps, { state, onServerBusy: callbacks.onServerBusy });
      await invokeDesktop(DESKTOP_COMMANDS.desktopFocusMainWindow)?.catch(() => undefined);
      return true;
    }
    if (!popup) {
      window.location.href = url;
      return false;
    }
    popup.location.href = url;
    popup.focus();
    await waitForSignIn(deps, { state, popup, onServerBusy: callbacks.onServerBusy });
    popup.close();
    return true;
  } catch (error) {
    try {
      popup?.close();
    } catch {
      // already gone
    }
    throw error;
  }
}

/**
 * Restarts the daemon and the engine, then asks whether the login survived. Resolves true when
 * signed in again, false when the user must sign in (the services are back).
 */
export async function restartServicesAndResume(stillValid: () => boolean): Promise<boolean> {
  await restartLocalServices();
  const status = (await retryWhileDaemonDown(() => authClient.getAuthStatus(), stillValid)) as AuthStatusAnswer;
  if (!status?.logged_in) return false;
  await adoptRenewedToken();
  return true;
}
