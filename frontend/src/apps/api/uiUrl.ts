// The address of an app's user interface. On a loopback daemon every app gets a host of its own
// under ".localhost", so each app runs on an origin of its own; a page of this app tells the app
// who hosts it through `__zuvi_host`.
import { daemonUrl } from "../../foundation/bridge";
import { isValidPluginId } from "../../foundation/daemon";

const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "[::1]"]);
/** The shell's own scheme and the host its pages use over http(s). */
const APP_SCHEME = "zuvi-desktop:";
const APP_PAGE_HOST = "zuvi-desktop.localhost";

/** The origin of a page that may host apps, or null for any other address. */
export function hostPageOrigin(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.username || url.password) return null;
  // URL gives "null" as the origin of a custom scheme, so it is built from its parts.
  if (url.protocol === APP_SCHEME) return url.host === "localhost" ? `${APP_SCHEME}//localhost` : null;
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  return LOOPBACK_HOSTS.has(url.hostname) || url.hostname === APP_PAGE_HOST ? url.origin : null;
}

/** The app's host name under ".localhost": lower case, every other run of characters one "-". */
export function appHostName(id: string): string {
  return `${id.toLowerCase().replace(/[^a-z0-9-]+/g, "-")}.localhost`;
}

export function pluginUiUrl(id: string, pageAddress: string = globalThis.location?.href ?? ""): string {
  if (!isValidPluginId(id)) throw new Error("Invalid application id");
  const url = new URL(daemonUrl(`/ext/${id}/ui/index.html`));
  if (LOOPBACK_HOSTS.has(url.hostname)) url.hostname = appHostName(id);
  const host = hostPageOrigin(pageAddress);
  if (host) url.searchParams.set("__zuvi_host", host);
  return url.toString();
}
