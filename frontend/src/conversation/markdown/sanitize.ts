// Sanitising rendered Markdown. Model-written HTML is untrusted: no styles, forms, inputs, event
// handlers, embedded media or remote loads (judged by the address the page would resolve). Only the program's own renderers (KaTeX, Shiki,
// mermaid) keep their styling, through `sanitizeTrusted`.
import createDOMPurify, { type DOMPurify } from "dompurify";
import { linkKind } from "../links/linkKinds";
import { appLinksSeam } from "../seams/appSeams";
import { cssShowsAtOnce, judgeImageAddress, srcsetShowsAtOnce, type ImageAddressVerdict } from "../images/imageAddress";

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;

/** Whether a link target leaves the app for another program (and gets target="_blank"). */
export function isForeignScheme(href: string): boolean {
  const kind = linkKind(href);
  if (kind !== "other") return false;
  const scheme = SCHEME.exec(href);
  // Drive paths ("C:\...") look like a one-letter scheme; file:// links open as paths.
  return !!scheme && scheme[1]!.length > 1 && scheme[1]!.toLowerCase() !== "file";
}

function shapeAnchor(anchor: Element): void {
  const href = anchor.getAttribute("href");
  if (href === null) return;
  anchor.setAttribute("rel", "noopener noreferrer");
  const internal =
    anchor.classList.contains("zuvi-app-mention") || anchor.hasAttribute("data-tovu-path") || !isForeignScheme(href);
  if (internal) anchor.removeAttribute("target");
  else anchor.setAttribute("target", "_blank");
}

/** A path link whose text is not its target says the real target in its title. */
function titlePathLink(anchor: Element): void {
  const path = anchor.getAttribute("data-tovu-path");
  if (path === null) return;
  const line = anchor.getAttribute("data-tovu-line");
  const target = line ? `${path}:${line}` : path;
  const text = anchor.textContent ?? "";
  if (text !== target && text !== path) anchor.setAttribute("title", target);
  else anchor.removeAttribute("title");
}

/** An app mention must be what the renderer makes of a valid app link: HTML written to look like
 * one (another link behind the app's name) loses the marks. */
function checkAppMention(anchor: Element): void {
  const appId = anchor.getAttribute("data-zuvi-app");
  const link = anchor.getAttribute("data-zuvi-link");
  if (appId === null && link === null && !anchor.classList.contains("zuvi-app-mention")) return;
  const parsed = link ? appLinksSeam.get().parseAppLink(link) : null;
  if (parsed && parsed.appId === appId && parsed.href === link && anchor.getAttribute("href") === `#zuvi-app-${appId}`) return;
  anchor.classList.remove("zuvi-app-mention");
  anchor.removeAttribute("data-zuvi-app");
  anchor.removeAttribute("data-zuvi-link");
}

// Attributes whose value is an address the web view loads as soon as the element is drawn.
const ADDRESS_ATTRIBUTES = ["src", "poster", "background", "data", "lowsrc", "dynsrc"];
const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

function judgedUrlOrDrop(value: string): ImageAddressVerdict {
  return judgeImageAddress(value.trim());
}

/**
 * Every address the element would load at once must be allowed by its resolved address (the
 * app's own origin, data:, blob:, the engine's image route). A web image becomes the
 * click-to-load placeholder; any other load is removed.
 */
function holdLoads(element: Element): void {
  for (const name of ADDRESS_ATTRIBUTES) {
    const value = element.getAttribute(name);
    if (value === null) continue;
    const verdict = judgedUrlOrDrop(value);
    if (verdict.kind === "show") continue;
    element.removeAttribute(name);
    if (name === "src" && element.nodeName === "IMG" && verdict.kind === "ask") element.setAttribute("data-tovu-remote-image", verdict.url);
  }
  const srcset = element.getAttribute("srcset");
  if (srcset !== null && !srcsetShowsAtOnce(srcset)) element.removeAttribute("srcset");
  // SVG loads through href on everything but its links (<image>, <use>, <feImage>, ...).
  if (element.namespaceURI === SVG_NAMESPACE && element.nodeName.toLowerCase() !== "a") {
    for (const name of ["href", "xlink:href"]) {
      const value = element.getAttribute(name);
      if (value !== null && judgedUrlOrDrop(value).kind !== "show") element.removeAttribute(name);
    }
  }
  // Style attributes and presentation attributes (fill, filter, mask, marker-end...) load url(…).
  for (const attribute of [...element.attributes]) {
    const css = attribute.name === "style" || /url\(|image-set\(|@import/i.test(attribute.value);
    if (css && !cssShowsAtOnce(attribute.value)) element.removeAttribute(attribute.name);
  }
  if (element.nodeName === "INPUT" && (element.getAttribute("type") ?? "").toLowerCase() === "image") element.removeAttribute("src");
}

/** A style sheet keeps its rules but loses the imports and url(…) loads that may not show at once. */
function holdStyleSheetLoads(style: Element): void {
  const text = style.textContent ?? "";
  if (cssShowsAtOnce(text)) return;
  style.textContent = text
    .replace(/@import[^;]*;?/gi, "")
    .replace(/url\(\s*(?:"[^"]*"|'[^']*'|[^)]*)\s*\)/gi, (found) => (cssShowsAtOnce(found) ? found : "none"))
    .replace(/image-set\(|(^|[^-\w])image\(|src\(/gi, "$1invalid(");
}

function holdAllLoads(node: Element): void {
  if (node.nodeName.toLowerCase() === "style") holdStyleSheetLoads(node);
  holdLoads(node);
}

const STRICT = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "option", "video", "audio", "source", "track", "picture", "iframe", "object", "embed", "link", "meta", "base"],
  FORBID_ATTR: ["style", "srcset", "action", "formaction", "background", "poster", "ping"],
};

let strict: DOMPurify | null = null;
let trusted: DOMPurify | null = null;

function strictPurifier(): DOMPurify {
  if (strict) return strict;
  strict = createDOMPurify(window);
  // Parsed once: sanitising runs for every changed block of a streaming reply.
  strict.setConfig(STRICT);
  strict.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "A") {
      checkAppMention(node);
      shapeAnchor(node);
      titlePathLink(node);
    }
    holdAllLoads(node);
  });
  return strict;
}

/** Recently sanitised blocks, newest last. Sanitising parses the block into a document of its own:
 * a long transcript read back mounts the same rows' blocks again and again (scrolling past, an
 * older page landing above), and in WebKit those documents are memory the page does not get back
 * soon. Bounded in entries and in the size of a block kept. */
const sanitized = new Map<string, string>();
const SANITIZED_ENTRIES = 400;
const SANITIZED_BLOCK_CHARS = 8_000;
/** The app-link reader the cached blocks were checked with: a different one invalidates them. */
let sanitizedWith: unknown = null;

/** Sanitises one rendered Markdown block. */
export function sanitizeMarkdownHtml(html: string): string {
  const reader = appLinksSeam.get();
  if (reader !== sanitizedWith) {
    sanitized.clear();
    sanitizedWith = reader;
  }
  const held = sanitized.get(html);
  if (held !== undefined) {
    sanitized.delete(html);
    sanitized.set(html, held);
    return held;
  }
  const clean = strictPurifier().sanitize(html) as unknown as string;
  if (html.length <= SANITIZED_BLOCK_CHARS) {
    sanitized.set(html, clean);
    if (sanitized.size > SANITIZED_ENTRIES) sanitized.delete(sanitized.keys().next().value!);
  }
  return clean;
}

/** How many sanitised blocks are kept for reuse (for tests of the bound). */
export const sanitizedBlocksHeld = (): number => sanitized.size;

/** Sanitises output of the program's own renderers: HTML and SVG with their styling, plus
 * `foreignObject` (diagram labels), still without scripts or event handlers. */
export function sanitizeTrusted(html: string): string {
  if (!trusted) {
    trusted = createDOMPurify(window);
    trusted.setConfig({
      USE_PROFILES: { html: true, svg: true, svgFilters: true },
      ADD_TAGS: ["foreignObject"],
      HTML_INTEGRATION_POINTS: { foreignobject: true },
    });
    // Diagram text is model-written: its output loads nothing from elsewhere either.
    trusted.addHook("afterSanitizeAttributes", holdAllLoads);
  }
  return trusted.sanitize(html) as unknown as string;
}
