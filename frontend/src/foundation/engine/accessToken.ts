// Where the engine client gets the cloud access token. The session-token store installs the
// real source at boot; until then there is no token and nothing to renew.

export interface AccessTokenSource {
  current(): string | null;
  /** Renews the session; settles even when the renewal fails. */
  refresh(): Promise<unknown>;
  /** Calls the listener after every change of the token; returns a remover. */
  subscribe(listener: () => void): () => void;
}

const listeners = new Set<() => void>();
let source: AccessTokenSource | null = null;
let detach: (() => void) | null = null;

export function setAccessTokenSource(next: AccessTokenSource | null): void {
  detach?.();
  detach = null;
  source = next;
  if (next) detach = next.subscribe(() => notify());
  notify();
}

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function currentAccessToken(): string | null {
  const token = source?.current();
  return typeof token === "string" && token !== "" ? token : null;
}

export function refreshAccessToken(): Promise<unknown> {
  return source ? source.refresh() : Promise.resolve(null);
}

export function onAccessTokenChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
