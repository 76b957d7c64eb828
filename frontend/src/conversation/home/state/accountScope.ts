// Whose home state this is: the account service the window talks to and the signed-in user.

/** daemon base + "|" + engine base + "|" + account API base. */
export function environmentKey(daemon: string, engine: string, account: string): string {
  return [daemon, engine, account].map((part) => part || "unavailable").join("|");
}

const LOOPBACK = new Set(["localhost", "127.0.0.1", "[::1]"]);

/** The account API base of an environment key, loopback hosts written as 127.0.0.1, origin and
 * path without trailing slashes. */
export function normalizeEnvironment(key: string): string {
  const parts = key.split("|");
  const account = parts.length >= 3 ? parts[2]! : key;
  let url: URL;
  try {
    url = new URL(account);
  } catch {
    return account;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return account;
  if (LOOPBACK.has(url.hostname)) url.hostname = "127.0.0.1";
  return `${url.origin}${url.pathname}`.replace(/\/+$/, "");
}

export const accountScopeOf = (environment: string, userId: string) => `${normalizeEnvironment(environment)}|${userId}`;

/** The user id and normalised environment a stored scope names (older builds stored the whole
 * environment key), or null. */
export function splitScope(scope: string): { environment: string; userId: string } | null {
  const bar = scope.lastIndexOf("|");
  if (bar <= 0 || bar === scope.length - 1) return null;
  return { environment: normalizeEnvironment(scope.slice(0, bar)), userId: scope.slice(bar + 1) };
}
