// The daemon's per-installation local token: read once through the shell, cached, and sent
// only to a daemon on this machine.
import { DESKTOP_COMMANDS, invokeDesktop, isLoopbackUrl, onDaemonUrlAdopted } from "../bridge";

export const LOCAL_TOKEN_HEADER = "X-Zuvi-Local-Token";

// undefined: not asked yet; null: none (outside the shell or the shell call failed).
let cached: string | null | undefined;

export async function getDaemonLocalToken(): Promise<string | null> {
  if (cached !== undefined) return cached;
  const pending = invokeDesktop<unknown>(DESKTOP_COMMANDS.desktopDaemonLocalToken);
  if (!pending) {
    cached = null;
    return null;
  }
  try {
    const answer = await pending;
    if (typeof answer !== "string" || !answer.trim()) return null;
    cached = answer.trim();
    return cached;
  } catch {
    cached = null;
    return null;
  }
}

export function invalidateDaemonLocalToken(): void {
  cached = undefined;
}

onDaemonUrlAdopted(() => invalidateDaemonLocalToken());

/**
 * The token header for a request to `targetUrl`. The token unlocks the user's local daemon, so
 * it never leaves this machine: a target that is not a loopback host gets no header.
 */
export async function daemonAuthHeaders(targetUrl?: string): Promise<Record<string, string>> {
  if (targetUrl !== undefined && !isLoopbackUrl(targetUrl)) return {};
  const token = await getDaemonLocalToken();
  return token ? { [LOCAL_TOKEN_HEADER]: token } : {};
}

/** The same header when it is known without asking the shell; undefined while the token is still to be read. */
export function knownDaemonAuthHeaders(targetUrl?: string): Record<string, string> | undefined {
  if (targetUrl !== undefined && !isLoopbackUrl(targetUrl)) return {};
  if (cached === undefined) return undefined;
  return cached ? { [LOCAL_TOKEN_HEADER]: cached } : {};
}
