// How the phone reaches this computer: the diagnosis the engine reports, whether a peer-to-peer
// connection over cellular is ready, the phone app's install page, and the router page the user
// may open when the automatic fix finds no UPnP.
import { desktopRuntimeRecord } from "../../../foundation/bridge";

export const P2P_SUCCESS_VALID_MS = 24 * 3600_000;

export interface DirectConnectDiag {
  lan?: { ok?: boolean; lan_addr?: string | null };
  stun?: { ok?: boolean };
  turn?: { ok?: boolean };
  ipv6?: { inbound_reachable?: boolean };
  webrtc?: { active?: number; lastEstablishedAt?: string | number | null };
  advice?: string | null;
}

export interface DirectConnectFix {
  upnp_found?: boolean;
  gateway?: { ip?: string | null; guessed?: boolean } | null;
  igd_name?: string | null;
  steps?: Array<{ step: string; ok: boolean; detail?: string | null }>;
  verify_reachable?: boolean | null;
}

const timeOf = (value: string | number | null | undefined) => (typeof value === "number" ? value : typeof value === "string" ? Date.parse(value) : NaN);

/** Ready only with STUN; then with TURN or inbound IPv6, else with a success in the last 24 hours. */
export function peerToPeerReady(diag: DirectConnectDiag, now: number): boolean {
  if (diag.stun?.ok !== true) return false;
  if (diag.turn?.ok === true || diag.ipv6?.inbound_reachable === true) return true;
  const last = timeOf(diag.webrtc?.lastEstablishedAt);
  return Number.isFinite(last) && last <= now && now - last < P2P_SUCCESS_VALID_MS;
}

/** "stable" for a stable or production desktop, else "beta". */
export function installChannel(environment: unknown): "stable" | "beta" {
  const name = typeof environment === "string" ? environment.trim().toLowerCase() : "";
  return name === "stable" || name === "prod" || name === "production" ? "stable" : "beta";
}

// The product's release server, fixed when the frontend is built.
const BUILD_RELEASE_HOST = typeof import.meta.env?.VITE_ZUVI_RELEASE_HOST === "string" ? import.meta.env.VITE_ZUVI_RELEASE_HOST.trim() : "";
export const RELEASE_HOST = (BUILD_RELEASE_HOST || "https://releases.zuvi.app").replace(/\/+$/, "");

export function installPageUrl(environment: unknown = desktopRuntimeRecord()?.environment): string {
  return `${RELEASE_HOST}/mobile/install?channel=${installChannel(environment)}`;
}

const IPV4 = /^(?:(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$/;

function isIpv6Literal(text: string): boolean {
  if (!/^[0-9A-Fa-f:.]+$/.test(text) || !text.includes(":")) return false;
  try {
    return new URL(`http://[${text}]/`).hostname.length > 2;
  } catch {
    return false;
  }
}

/**
 * The router's page for the system opener. The gateway address comes from the network, so only
 * an IP address literal is opened: a name could lead anywhere.
 */
export function routerPageUrl(ip: unknown): string | null {
  const text = typeof ip === "string" ? ip.trim() : "";
  if (IPV4.test(text)) return `http://${text}`;
  if (isIpv6Literal(text)) return `http://[${text}]`;
  return null;
}
