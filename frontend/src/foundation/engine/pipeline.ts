// One request pipeline for every engine call: local token, account owner, bearer token and
// workspace headers, with one retry for a stale local token and one after renewing the session.
import { agentBaseUrl, desktopRuntimeKnown, whenDesktopRuntimeKnown } from "../bridge";
import { daemonAuthHeaders, invalidateDaemonLocalToken, knownDaemonAuthHeaders } from "../daemon/localToken";
import { currentAccessToken, refreshAccessToken } from "./accessToken";
import { AgentApiError, isAgentAuthChallenge, parseErrorEnvelope } from "./errors";
import { resolveAgentOperation, type OperationParams } from "./operations";
import { friendOwnerId } from "./owner";
import { resolveStoredImageUrls } from "./storedImages";
import { encodeWorkspaceHeader, getCurrentWorkspace } from "./workspace";

export type AgentRequestInit = Omit<RequestInit, "headers"> & { headers?: HeadersInit };

function buildHeaders(init: AgentRequestInit, local: Record<string, string>): Headers {
  const headers = new Headers(init.headers);
  for (const [name, value] of Object.entries(local)) {
    if (!headers.has(name)) headers.set(name, value);
  }
  const owner = friendOwnerId();
  if (owner && !headers.has("x-zuvi-friend-owner")) headers.set("x-zuvi-friend-owner", owner);
  const token = currentAccessToken();
  if (token) headers.set("Authorization", `Bearer ${token}`);
  const workspace = getCurrentWorkspace();
  if (workspace && !headers.has("X-Tovu-Workspace")) headers.set("X-Tovu-Workspace", encodeWorkspaceHeader(workspace));
  if (init.body !== undefined && init.body !== null && !headers.has("Content-Type")) {
    headers.set("Content-Type", "application/json");
  }
  return headers;
}

async function isChallenge(response: Response): Promise<boolean> {
  if (response.status !== 401) return false;
  try {
    return isAgentAuthChallenge(401, await response.clone().text());
  } catch {
    return false;
  }
}

// A command (anything but a read) leaves within the caller's own task when the address and the
// local token are known: awaiting them anyway would hold it back behind whatever else that task
// does (a send draws the user's message and lays the transcript out before its microtasks run).
// Reads keep their place behind those microtasks: a session opening sends its event stream's
// request from there, and its history reads must not overtake it (events posted in between would
// then reach the page only through the slower gap recovery).
function sendNow(path: string, init: AgentRequestInit): Promise<Response> | null {
  if ((init.method ?? "GET").toUpperCase() === "GET" || !desktopRuntimeKnown()) return null;
  const url = `${agentBaseUrl()}${path}`;
  const local = knownDaemonAuthHeaders(url);
  if (local === undefined) return null;
  return fetch(url, { ...init, headers: buildHeaders(init, local) });
}

async function sendOnceKnown(path: string, init: AgentRequestInit): Promise<Response> {
  await whenDesktopRuntimeKnown();
  const url = `${agentBaseUrl()}${path}`;
  return fetch(url, { ...init, headers: buildHeaders(init, await daemonAuthHeaders(url)) });
}

/** Sends a request to the engine and returns the raw response (at most three sends). */
export async function agentFetch(path: string, init: AgentRequestInit = {}, retryLocal = true, retryRefresh = true): Promise<Response> {
  // Inside the shell the engine's real address comes with the runtime information; a request
  // before it would carry the local token to whatever holds the default port.
  const response = await (sendNow(path, init) ?? sendOnceKnown(path, init));
  if (!(await isChallenge(response))) return response;
  if (retryLocal) {
    invalidateDaemonLocalToken();
    return agentFetch(path, init, false, retryRefresh);
  }
  if (retryRefresh && currentAccessToken()) {
    try {
      await refreshAccessToken().catch(() => undefined);
    } catch {
      return response;
    }
    return agentFetch(path, init, false, false);
  }
  return response;
}

/** A JSON call: non-success statuses become AgentApiError, 204 resolves to nothing. */
export async function requestAgentJson<T = unknown>(path: string, init: AgentRequestInit = {}): Promise<T> {
  const response = await agentFetch(path, init);
  if (!response.ok) {
    const text = await response.text().catch(() => "");
    throw new AgentApiError(response.status, parseErrorEnvelope(response.status, text));
  }
  if (response.status === 204) return undefined as T;
  return resolveStoredImageUrls((await response.json()) as T);
}

export async function callAgentOperation<T = unknown>(
  operationId: string,
  params: OperationParams = {},
  options: AgentRequestInit & { json?: unknown } = {},
): Promise<T> {
  const { json, ...init } = options;
  const operation = resolveAgentOperation(operationId, params, json);
  const request: AgentRequestInit = { ...init };
  if (operation.method !== "GET") request.method = operation.method;
  if (operation.body !== undefined && request.body === undefined) request.body = JSON.stringify(operation.body);
  return operation.decode(await requestAgentJson(operation.encodedPath, request)) as T;
}
