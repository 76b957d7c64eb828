// One request pipeline for every engine call: local token, account owner, bearer token and
// workspace headers, with one retry for a stale local token and one after renewing the session.
import { agentBaseUrl, whenDesktopRuntimeKnown } from "../bridge";
import { daemonAuthHeaders, invalidateDaemonLocalToken } from "../daemon/localToken";
import { currentAccessToken, refreshAccessToken } from "./accessToken";
import { AgentApiError, isAgentAuthChallenge, parseErrorEnvelope } from "./errors";
import { resolveAgentOperation, type OperationParams } from "./operations";
import { friendOwnerId } from "./owner";
import { resolveStoredImageUrls } from "./storedImages";
import { encodeWorkspaceHeader, getCurrentWorkspace } from "./workspace";

export type AgentRequestInit = Omit<RequestInit, "headers"> & { headers?: HeadersInit };

async function buildHeaders(url: string, init: AgentRequestInit): Promise<Headers> {
  const headers = new Headers(init.headers);
  for (const [name, value] of Object.entries(await daemonAuthHeaders(url))) {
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

/** Sends a request to the engine and returns the raw response (at most three sends). */
export async function agentFetch(path: string, init: AgentRequestInit = {}, retryLocal = true, retryRefresh = true): Promise<Response> {
  // Inside the shell the engine's real address comes with the runtime information; a request
  // before it would carry the local token to whatever holds the default port.
  await whenDesktopRuntimeKnown();
  const url = `${agentBaseUrl()}${path}`;
  const response = await fetch(url, { ...init, headers: await buildHeaders(url, init) });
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
