// App links: "zuvi-app://<app id>[/<action>][?<query>]". The builder gives the one canonical form
// (segments and parameters encoded, parameters sorted by key); the parser accepts any spelling
// of a valid link and hands back that canonical form as `href`.
import { isValidPluginId } from "../../foundation/daemon";

export interface AppLink {
  appId: string;
  action: string | null;
  params: Record<string, string>;
  /** The canonical form of the link. */
  href: string;
}

const SCHEME = "zuvi-app://";
const MAX_LINK = 16_384;
const MAX_ACTION = 512;
const MAX_PARAMS = 64;
const MAX_KEY = 128;
const MAX_VALUE = 4_096;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
const FORBIDDEN_KEYS = new Set(["__proto__", "prototype", "constructor"]);

export function isValidAppAction(action: string): boolean {
  if (action.length < 1 || action.length > MAX_ACTION || /[\\?#]/.test(action) || CONTROL.test(action)) return false;
  return action.split("/").every((segment) => segment !== "" && segment !== "." && segment !== ".." && segment.trim() === segment);
}

const isValidKey = (key: string) => key.length >= 1 && key.length <= MAX_KEY && !CONTROL.test(key) && !FORBIDDEN_KEYS.has(key);
const isValidValue = (value: unknown): value is string => typeof value === "string" && value.length <= MAX_VALUE && !value.includes("\u0000");

/** URI component encoding, plus the characters it leaves alone that links must not carry bare. */
export function encodeLinkComponent(text: string): string {
  return encodeURIComponent(text).replace(/[!'()*]/g, (char) => `%${char.charCodeAt(0).toString(16).toUpperCase()}`);
}

export function buildAppLink(appId: string, action?: string | null, params?: Record<string, string> | null): string {
  if (!isValidPluginId(appId)) throw new Error("Invalid application id");
  const hasAction = action !== undefined && action !== null;
  if (hasAction && (typeof action !== "string" || !isValidAppAction(action))) throw new Error("Invalid application action");
  const keys = params ? Object.keys(params) : [];
  if (keys.length > 0 && !hasAction) throw new Error("Invalid application parameters");
  if (keys.length > MAX_PARAMS) throw new Error("Invalid application parameters");
  for (const key of keys) if (!isValidKey(key) || !isValidValue(params![key])) throw new Error("Invalid application parameter");
  let link = SCHEME + appId;
  if (hasAction) link += `/${action.split("/").map(encodeLinkComponent).join("/")}`;
  if (keys.length > 0) {
    const sorted = [...keys].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    link += `?${sorted.map((key) => `${encodeLinkComponent(key)}=${encodeLinkComponent(params![key]!)}`).join("&")}`;
  }
  if (link.length > MAX_LINK) throw new Error("Application link is too long");
  return link;
}

const LINK = /^zuvi-app:\/\/([^/?#]+)(?:\/([^?#]*))?(?:\?([^#]*))?$/i;
const MALFORMED_PERCENT = /%(?![0-9A-Fa-f]{2})/;

/** Percent-decodes a piece; null for a malformed escape or bytes that are no UTF-8 text. */
function decodePiece(text: string): string | null {
  if (MALFORMED_PERCENT.test(text)) return null;
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

function parseAction(raw: string): string | null {
  const segments: string[] = [];
  for (const piece of raw.split("/")) {
    const segment = decodePiece(piece);
    if (!segment || segment.includes("/") || segment.includes("\\")) return null;
    segments.push(segment);
  }
  const action = segments.join("/");
  return isValidAppAction(action) ? action : null;
}

function parseQuery(raw: string): Record<string, string> | null {
  const parts = raw.split("&");
  if (parts.length > MAX_PARAMS) return null;
  const params: Record<string, string> = {};
  for (const part of parts) {
    if (!part || MALFORMED_PERCENT.test(part)) return null;
    const cut = part.indexOf("=");
    const key = decodePiece((cut < 0 ? part : part.slice(0, cut)).replace(/\+/g, " "));
    const value = decodePiece(cut < 0 ? "" : part.slice(cut + 1).replace(/\+/g, " "));
    if (key === null || value === null || !isValidKey(key) || Object.hasOwn(params, key) || !isValidValue(value)) return null;
    params[key] = value;
  }
  return params;
}

export function parseAppLink(text: string): AppLink | null {
  if (typeof text !== "string" || text.length > MAX_LINK || /\s/.test(text) || CONTROL.test(text)) return null;
  const match = LINK.exec(text);
  if (!match) return null;
  const [, appId = "", rawAction, rawQuery] = match;
  if (!isValidPluginId(appId)) return null;
  const action = rawAction === undefined ? null : parseAction(rawAction);
  if (rawAction !== undefined && action === null) return null;
  if (rawQuery !== undefined && action === null) return null;
  const params = rawQuery === undefined ? {} : parseQuery(rawQuery);
  if (params === null) return null;
  try {
    return { appId, action, params, href: buildAppLink(appId, action, params) };
  } catch {
    return null;
  }
}
