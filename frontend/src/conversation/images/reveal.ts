// When an attachment's file may be shown in its folder on this machine: a local absolute path,
// a content-addressed record, and the same loopback engine and daemon it was shown with.
import { agentBaseUrl, daemonBaseUrl } from "../../foundation/bridge";

const CONTROL = /[\u0000-\u001f\u007f]/;
const HEX64 = /^[0-9a-f]{64}$/;
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** An absolute local path (drive, "/" or "\\") without control characters. */
export function isRevealablePath(path: unknown): path is string {
  return typeof path === "string" && /^(?:[A-Za-z]:[\\/]|\/|\\\\)/.test(path) && !CONTROL.test(path);
}

export function isRevealableAttachment(attachment: { path?: unknown; sha256?: unknown; assetId?: unknown }): boolean {
  return isRevealablePath(attachment.path) && typeof attachment.sha256 === "string" && HEX64.test(attachment.sha256) && attachment.sha256 === attachment.assetId;
}

/** A bare loopback http(s) origin ("http://127.0.0.1:port"), else null. */
export function loopbackOrigin(base: string): string | null {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  if (url.username || url.password || url.search || url.hash || (url.pathname !== "/" && url.pathname !== "")) return null;
  if (!LOOPBACK_HOSTS.has(url.hostname)) return null;
  return url.origin;
}

export interface ConnectionStamp {
  engine: string | null;
  daemon: string | null;
}

/** The engine and daemon origins right now. */
export function connectionStamp(): ConnectionStamp {
  return { engine: loopbackOrigin(agentBaseUrl()), daemon: loopbackOrigin(daemonBaseUrl()) };
}

export type RevealCheck = "ok" | "not_local" | "connection_changed";

/** Whether a reveal may run now for an attachment shown under `shownWith`. */
export function checkReveal(attachment: { path?: unknown; sha256?: unknown; assetId?: unknown }, shownWith: ConnectionStamp, now = connectionStamp()): RevealCheck {
  if (!isRevealableAttachment(attachment) || !shownWith.engine || !shownWith.daemon) return "not_local";
  if (!now.engine || !now.daemon) return "not_local";
  if (now.engine !== shownWith.engine || now.daemon !== shownWith.daemon) return "connection_changed";
  return "ok";
}
