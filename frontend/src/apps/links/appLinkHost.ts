// The desktop's app-link host, loaded on demand: it asks the daemon to open links, lists the apps
// links are waiting for, brings such an app forward (one run per app at a time) and relays the
// app-link operations an app asks for through its frame.
import { isValidPluginId } from "../../foundation/daemon";
import { showPluginInForeground } from "../api/installed";
import { appsFetch, isObject, readAnswer, textOr, type Json } from "../api/request";
import { parseAppLink } from "./appLink";

const REQUEST_FAILED = "应用链接请求失败";

async function appLinkRequest(subPath: string, json?: Json): Promise<Json> {
  const response = await appsFetch(`/sysapp/app-links${subPath}`, json === undefined ? {} : { json });
  const answer = await readAnswer(response);
  const body = isObject(answer) ? answer : null;
  if (response.status === 404 && !body?.error) throw new Error("app_link_unavailable");
  if (!response.ok || !body || body.ok === false) throw new Error(textOr(body?.error, REQUEST_FAILED));
  return body;
}

export async function requestDesktopAppLink(href: string): Promise<Json> {
  const link = parseAppLink(href);
  if (!link) throw new Error("无效的应用链接");
  return appLinkRequest("/open", { href: link.href });
}

export async function pendingDesktopLinkApps(): Promise<string[]> {
  const answer = await appLinkRequest("/pending-apps");
  return Array.isArray(answer.appIds) ? answer.appIds.filter(isValidPluginId) : [];
}

const focusing = new Map<string, Promise<void>>();

/** Brings the app forward and tells the window to focus its tab; a second call joins the first. */
export function focusDesktopLinkApp(id: string): Promise<void> {
  const running = focusing.get(id);
  if (running) return running;
  const run = (async () => {
    if (!isValidPluginId(id)) throw new Error("无法打开应用");
    const shown = await showPluginInForeground(id).catch(() => false);
    if (!shown) throw new Error("无法打开应用");
    globalThis.window?.dispatchEvent(new CustomEvent("zuvi:ext.focus", { detail: { pluginId: id }, bubbles: false }));
  })().finally(() => focusing.delete(id));
  focusing.set(id, run);
  return run;
}

export async function relayAppLinkOperation(appId: string, operation: string, params: Json): Promise<unknown> {
  if (!isValidPluginId(appId)) throw new Error("invalid_app_id");
  if (operation === "pending") return appLinkRequest(`/pending?appId=${encodeURIComponent(appId)}`);
  if (operation === "claim" && typeof params.id === "string") return appLinkRequest("/claim", { appId, id: params.id });
  if (operation === "open" && typeof params.href === "string") return requestDesktopAppLink(params.href);
  throw new Error("unknown_app_link_operation");
}
