// What a click on a rendered link does, by the kind of link.
import { linkKind } from "../links/linkKinds";
import { isForeignScheme } from "./sanitize";

export type AnchorAction =
  | { kind: "app"; appId: string; link: string }
  | { kind: "path"; path: string; line?: number }
  | { kind: "anchor"; id: string }
  | { kind: "http"; url: string }
  | { kind: "mailto"; address: string }
  | { kind: "blocked"; scheme: string }
  | { kind: "none" };

const APP_ID = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;

/** What activating a rendered anchor does. */
export function anchorAction(anchor: Element): AnchorAction {
  if (anchor.classList.contains("zuvi-app-mention")) {
    const appId = anchor.getAttribute("data-zuvi-app") ?? "";
    if (!APP_ID.test(appId)) return { kind: "none" };
    return { kind: "app", appId, link: anchor.getAttribute("data-zuvi-link") || `zuvi-app://${appId}` };
  }
  const path = anchor.getAttribute("data-tovu-path");
  if (path !== null) {
    const line = Number(anchor.getAttribute("data-tovu-line"));
    return Number.isInteger(line) && line > 0 ? { kind: "path", path, line } : { kind: "path", path };
  }
  const href = (anchor.getAttribute("href") ?? "").trim();
  if (!href) return { kind: "none" };
  switch (linkKind(href)) {
    case "anchor":
      return { kind: "anchor", id: decodeURIComponentSafe(href.slice(1)) };
    case "http":
      return { kind: "http", url: href };
    case "mailto":
      return { kind: "mailto", address: href };
    default:
      if (isForeignScheme(href) || href.startsWith("//")) return { kind: "blocked", scheme: href.split(":")[0] ?? href };
      return { kind: "path", path: decodeURIComponentSafe(href) };
  }
}

function decodeURIComponentSafe(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The absolute path a path link opens: `file://` removed, "/C:/" as "C:/", "~/" kept, a
 * relative path made absolute by `resolve`. */
export function absoluteLinkPath(path: string, resolve?: (path: string) => string): string {
  let text = path.trim();
  if (/^file:\/\//i.test(text)) text = decodeURIComponentSafe(text.replace(/^file:\/\//i, ""));
  if (/^\/[A-Za-z]:[\\/]/.test(text)) text = text.slice(1);
  if (/^~[\\/]/.test(text) || /^[A-Za-z]:[\\/]/.test(text) || text.startsWith("/") || text.startsWith("\\\\")) return text;
  return resolve ? resolve(text) : text;
}
