// Whether the page may load an image address at once. Decided on the address as the page itself
// will resolve it, never on its spelling: "https:evil.example", "HTTPS:/evil.example",
// "https:\\evil.example" and "ht\ttps://evil.example" all resolve to https://evil.example.
import { agentBaseUrl } from "../../foundation/bridge";

/** "show": loads at once; "ask": a web address, loaded only on the user's click; "drop": never. */
export type ImageAddressVerdict = { kind: "show"; url: string } | { kind: "ask"; url: string } | { kind: "drop" };

// The engine's image asset route: what stored images and local previews are served from.
const LOCAL_IMAGE_ROUTE = "/agent/asset/";

function pageBase(): string {
  return typeof document !== "undefined" && document.baseURI ? document.baseURI : "zuvi-desktop://localhost/";
}

// Non-special schemes (the app's own) answer "null" for `origin`; protocol and host name it.
function sameSite(a: URL, b: URL): boolean {
  return a.protocol === b.protocol && a.host === b.host;
}

function isLocalImageRoute(url: URL): boolean {
  try {
    const engine = new URL(agentBaseUrl());
    return sameSite(url, engine) && url.pathname.startsWith(LOCAL_IMAGE_ROUTE) && url.username === "" && url.password === "";
  } catch {
    return false;
  }
}

/** The verdict on one address found in a loading attribute. */
export function judgeImageAddress(value: string, base: string = pageBase()): ImageAddressVerdict {
  let url: URL;
  let page: URL;
  try {
    page = new URL(base);
    url = new URL(value, page);
  } catch {
    return { kind: "drop" };
  }
  if (url.protocol === "data:" || url.protocol === "blob:") return { kind: "show", url: url.href };
  if (sameSite(url, page) || isLocalImageRoute(url)) return { kind: "show", url: url.href };
  if ((url.protocol === "http:" || url.protocol === "https:") && url.username === "" && url.password === "") {
    return { kind: "ask", url: url.href };
  }
  return { kind: "drop" };
}

/** Whether every candidate of a `srcset` value may load at once. */
export function srcsetShowsAtOnce(value: string, base?: string): boolean {
  // Candidates are "<url> <descriptor>" separated by commas; a URL may itself hold commas, so
  // only a comma after white space or at a descriptor's end separates reliably. Splitting on
  // every comma is stricter (more pieces to judge), never looser.
  return value
    .split(",")
    .map((candidate) => candidate.trim().split(/\s+/)[0] ?? "")
    .filter((address) => address !== "")
    .every((address) => judgeImageAddress(address, base).kind === "show");
}

const CSS_URL = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]*))\s*\)/gi;
// Loads that do not spell url(…), and escapes that could spell it in disguise.
const CSS_OTHER_LOADS = /image-set\(|(?:^|[^-\w])image\(|@import|src\(|\\|&#|\/\*/i;

/** Whether CSS text (a style attribute, a presentation attribute or a style sheet) loads
 * nothing but addresses that may show at once. */
export function cssShowsAtOnce(text: string, base?: string): boolean {
  if (CSS_OTHER_LOADS.test(text)) return false;
  for (const match of text.matchAll(CSS_URL)) {
    const address = match[1] ?? match[2] ?? match[3] ?? "";
    if (judgeImageAddress(address, base).kind !== "show") return false;
  }
  // A url( the pattern could not read (an unclosed one) is refused as well.
  const opened = text.match(/url\(/gi)?.length ?? 0;
  return opened === [...text.matchAll(CSS_URL)].length;
}
