// The gateway request: one function for the daemon's sign-in endpoints and the cloud services.
// It routes a path, adds the credentials, keeps short-lived GET answers, shares identical
// requests in flight and never hands one account's cloud answer to another.
import { accountApiBaseUrl, daemonBaseUrl, whenDesktopRuntimeKnown, zuviServerBaseUrl } from "../bridge";
import { daemonFetch } from "../daemon";
import { cacheLifetimeMs, isCacheablePath, stripQueryAndFragment } from "./cachePolicy";
import { gatewayCredentials } from "./credentials";
import { cloudUnreachable, diagnoseDaemon, networkFailure } from "./network";
import { AuthRequestError, parseRetryAfter, type GatewayTargetKind } from "./errors";
import { cloudAbortSignal, cloudGeneration, onCloudGenerationReset, resetCloudGeneration } from "./generation";

export interface GatewayRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit | null;
  signal?: AbortSignal;
}

interface Route {
  target: GatewayTargetKind;
  base: string;
  path: string;
}

const cache = new Map<string, { data: unknown; time: number; lifetime: number }>();
const inFlight = new Map<string, Promise<unknown>>();
let now: () => number = () => Date.now();

onCloudGenerationReset(() => {
  for (const map of [cache, inFlight]) for (const key of [...map.keys()]) if (key.startsWith("cloud:")) map.delete(key);
});

/** The base of a cloud path: the prompt tips live on the server, everything else on the account service. */
export function cloudBaseFor(path: string): string {
  return stripQueryAndFragment(path).startsWith("/api/v1/prompt-tips/") ? zuviServerBaseUrl() : accountApiBaseUrl();
}

export function routeGatewayPath(path: string): Route {
  if (path.startsWith("/gateway/")) {
    const rest = path.slice("/gateway".length);
    return { target: "cloud", base: cloudBaseFor(rest), path: rest };
  }
  return { target: "daemon", base: daemonBaseUrl(), path };
}

let subscribed = false;
let seenSession: string | null = null;
let seenAccess: string | null = null;

function bringCloudGenerationUpToDate(): void {
  const credentials = gatewayCredentials();
  if (!credentials) return;
  if (!subscribed) {
    subscribed = true;
    credentials.onSessionChange((token) => {
      seenAccess = token;
      resetCloudGeneration();
    });
  }
  const session = credentials.desktopSessionToken();
  const access = credentials.accessToken();
  if (session !== seenSession || access !== seenAccess) {
    seenSession = session;
    seenAccess = access;
    resetCloudGeneration();
  }
}

function headerOf(headers: Record<string, string> | undefined, name: string): string {
  const entry = Object.entries(headers ?? {}).find(([key]) => key.toLowerCase() === name);
  return entry?.[1] ?? "";
}

/**
 * Writes differ by their body and app id, so those are part of the key of a non-GET request:
 * two different writes are never answered with one response.
 */
function requestKey(route: Route, method: string, options: GatewayRequestOptions, operation?: string): string {
  let key = `${method}:${route.base}:${route.path}`;
  if (method !== "GET") {
    const body = typeof options.body === "string" ? options.body : options.body == null ? "" : `#${Math.random()}`;
    key += `|body:${body}|app:${headerOf(options.headers, "x-zuvi-app-id")}/${headerOf(options.headers, "x-tovu-app-id")}`;
  }
  if (route.target === "daemon") return key;
  return (
    `cloud:${cloudGeneration()}:${key}|operation:${operation ?? route.path}` +
    `|profile:${headerOf(options.headers, "x-zuvi-profile")}|locale:${headerOf(options.headers, "accept-language")}`
  );
}

function accountOwnerChanged(): AuthRequestError {
  return new AuthRequestError(0, "账号已切换，请重新读取", "account_owner_changed", undefined, "cloud");
}

export async function gatewayRequest<T = unknown>(
  path: string,
  options: GatewayRequestOptions = {},
  operation?: string,
): Promise<T> {
  // The bases come from the shell's runtime information: never route before it is known.
  await whenDesktopRuntimeKnown();
  const route = routeGatewayPath(path);
  if (route.target === "cloud") bringCloudGenerationUpToDate();
  const method = (options.method ?? "GET").toUpperCase();
  const key = requestKey(route, method, options, operation);
  const startGeneration = cloudGeneration();

  const cacheable = method === "GET" && isCacheablePath(route.path, route.target);
  if (cacheable) {
    const hit = cache.get(key);
    if (hit && now() - hit.time < hit.lifetime) return hit.data as T;
  }

  const shareable =
    route.target === "daemon" ? stripQueryAndFragment(route.path) !== "/auth/default-ai-provider" : method === "GET";
  if (shareable) {
    const running = inFlight.get(key);
    if (running) {
      if (route.target === "daemon") return running as Promise<T>;
      const data = await running;
      if (cloudGeneration() !== startGeneration) throw accountOwnerChanged();
      return data as T;
    }
  }

  const signal = shareable && route.target === "cloud" && !options.signal ? cloudAbortSignal() : options.signal;
  const request = (async () => {
    const changedAccount = () => route.target === "cloud" && cloudGeneration() !== startGeneration;
    // A request the account change aborted reports the change, not a network failure.
    const data = await send(route, method, { ...options, signal }).catch((error: unknown) => {
      throw changedAccount() ? accountOwnerChanged() : error;
    });
    if (changedAccount()) throw accountOwnerChanged();
    if (cacheable) cache.set(key, { data, time: now(), lifetime: cacheLifetimeMs(route.path) });
    return data;
  })();
  if (shareable) inFlight.set(key, request);
  try {
    return (await request) as T;
  } finally {
    if (inFlight.get(key) === request) inFlight.delete(key);
  }
}

async function send(route: Route, method: string, options: GatewayRequestOptions): Promise<unknown> {
  const credentials = gatewayCredentials();
  const init = (extra: Record<string, string>): RequestInit => ({
    method,
    credentials: "omit",
    headers: { "Content-Type": "application/json", ...extra, ...options.headers },
    body: options.body ?? undefined,
    signal: options.signal,
  });
  try {
    let response: Response;
    if (route.target === "daemon") {
      const extra: Record<string, string> = {};
      const access = credentials?.accessToken();
      const session = credentials?.desktopSessionToken();
      if (access) extra.Authorization = `Bearer ${access}`;
      if (session) extra["X-Zuvi-Session"] = extra["X-Tovu-Session"] = session;
      response = await daemonFetch(route.base + route.path, init(extra));
    } else {
      response = await fetchWithCloudToken(route.base + route.path, init);
    }
    return await readAnswer(response, route.target);
  } catch (error) {
    if (error instanceof AuthRequestError) throw error;
    if (route.target === "cloud") throw cloudUnreachable(route.base, error);
    const detail = error instanceof Error && error.message ? `：${error.message}` : "";
    throw networkFailure(route.base, await diagnoseDaemon(route.base, error), detail);
  }
}

/**
 * A cloud request with the cloud token. A 401 drops the cached token and is sent once more with
 * a fresh one; `init` builds the request around the authorization headers of each attempt.
 */
export async function fetchWithCloudToken(
  url: string,
  init: (authorization: Record<string, string>) => RequestInit,
): Promise<Response> {
  const credentials = gatewayCredentials();
  const attempt = async () => {
    const authorization: Record<string, string> = {};
    if (credentials) {
      const info = await credentials.cloudAccessToken().catch((error: unknown) => {
        throw asAuthRequestError(error);
      });
      authorization.Authorization = `Bearer ${info.accessToken}`;
    }
    return fetch(url, init(authorization));
  };
  const response = await attempt();
  if (response.status !== 401 || !credentials) return response;
  credentials.clearCloudAccessTokenCache();
  return attempt();
}

/** A cloud-token failure as the gateway reports it (an `AuthRequestError` aimed at the cloud). */
export function asAuthRequestError(error: unknown): unknown {
  if (error instanceof AuthRequestError) return error;
  const tokenError = error as { name?: string; status?: number; message?: string; code?: string; retryAfter?: number };
  if (tokenError?.name !== "CloudAccessTokenError") return error;
  return new AuthRequestError(tokenError.status ?? 0, tokenError.message ?? "", tokenError.code, tokenError.retryAfter, "cloud");
}

async function readAnswer(response: Response, target: GatewayTargetKind): Promise<unknown> {
  if (response.ok) return response.json();
  const text = await response.text().catch(() => "");
  const retryAfter = response.status === 429 ? parseRetryAfter(response.headers.get("Retry-After"), now()) : undefined;
  type ErrorBody = { message?: unknown; error?: unknown };
  let body: ErrorBody | null = null;
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === "object") body = parsed as ErrorBody;
  } catch {
    body = null;
  }
  if (body) {
    const message = typeof body.message === "string" && body.message ? body.message : `Auth request failed: ${response.status}`;
    const code = typeof body.error === "string" ? body.error : undefined;
    return Promise.reject(new AuthRequestError(response.status, message, code, retryAfter, target));
  }
  return Promise.reject(
    new AuthRequestError(response.status, `Auth request failed: ${response.status} ${text}`, undefined, retryAfter, target),
  );
}

/** Drops cached GET answers of the account's user paths (after a change to them). */
export function invalidateUserCache(): void {
  const marker = `GET:${accountApiBaseUrl()}:/api/v1/user`;
  for (const key of [...cache.keys()]) {
    const at = key.indexOf(marker);
    const next = at >= 0 ? key[at + marker.length] : undefined;
    if (next === "/" || next === "?") cache.delete(key);
  }
}

export function invalidatePointBalanceCache(): void {
  for (const key of [...cache.keys()]) {
    if (key.endsWith(":/api/v1/user/points") || key.includes(":/api/v1/user/points|")) cache.delete(key);
  }
}

export function resetGatewayForTests(clock?: () => number): void {
  cache.clear();
  inFlight.clear();
  subscribed = false;
  seenSession = seenAccess = null;
  now = clock ?? (() => Date.now());
}
