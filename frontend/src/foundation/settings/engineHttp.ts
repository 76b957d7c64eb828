// The settings operations over the engine's HTTP interface, used until the boot hands the store
// the full engine client (which adds the signed-in credentials and error envelopes).
import { agentBaseUrl, whenDesktopRuntimeKnown } from "../bridge";
import { daemonAuthHeaders } from "../daemon/localToken";
import type { SettingsEngine } from "./engine";

async function request(method: string, path: string, body?: unknown): Promise<unknown> {
  await whenDesktopRuntimeKnown();
  const url = agentBaseUrl() + path;
  const headers: Record<string, string> = { ...(await daemonAuthHeaders(url)) };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const response = await fetch(url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  if (!response.ok) throw new Error(`agent_http_${response.status}`);
  if (response.status === 204) return null;
  return response.json();
}

export const httpSettingsEngine: SettingsEngine = {
  getSettings: () => request("GET", "/agent/settings"),
  putSettings: (settings) => request("PUT", "/agent/settings", settings),
  putToolGroupStyle: (style) => request("PUT", "/agent/settings/display-style", { style }),
  listThemes: () => request("GET", "/agent/themes"),
};
