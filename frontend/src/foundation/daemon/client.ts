// Every frontend request to the local daemon: the local token on each request, and one repeat
// with a freshly read token when the daemon says local authentication is required.
import { daemonUrl, whenDesktopRuntimeKnown } from "../bridge";
import { daemonAuthHeaders, invalidateDaemonLocalToken } from "./localToken";

export async function withDaemonAuthRetry(send: () => Promise<Response>): Promise<Response> {
  const first = await send();
  if (first.status !== 401) return first;
  let code: unknown;
  try {
    code = ((await first.clone().json()) as { error?: unknown } | null)?.error;
  } catch {
    return first;
  }
  if (code !== "local_auth_required") return first;
  invalidateDaemonLocalToken();
  return send();
}

/**
 * Fetches a daemon URL (or a path on the daemon). Inside the shell it first waits for the
 * shell's runtime information, so no request ever goes to a default port that another program
 * may hold. The caller's headers win over the authentication headers.
 */
export async function daemonFetch(url: string, init: RequestInit = {}): Promise<Response> {
  await whenDesktopRuntimeKnown();
  const target = url.startsWith("/") ? daemonUrl(url) : url;
  return withDaemonAuthRetry(async () => {
    const headers = new Headers(await daemonAuthHeaders(target));
    new Headers(init.headers).forEach((value, name) => headers.set(name, value));
    return fetch(target, { ...init, headers });
  });
}
