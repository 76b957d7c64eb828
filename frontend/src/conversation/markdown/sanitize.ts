// Sanitising rendered Markdown. Model-written HTML is untrusted: no styles, forms, inputs, event
// handlers, embedded media or remote loads. Only the program's own renderers (KaTeX, Shiki,
// mermaid) keep their styling, through `sanitizeTrusted`.
import createDOMPurify, { type DOMPurify } from "dompurify";
import { linkKind } from "../links/linkKinds";
import { appLinksSeam } from "../seams/appSeams";

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;

/** Whether a link target leaves the app for another program (and gets target="_blank"). */
export function isForeignScheme(href: string): boolean {
  const kind = linkKind(href);
  if (kind !== "other") return false;
  const scheme = SCHEME.exec(href);
  // Drive paths ("C:\...") look like a one-letter scheme; file:// links open as paths.
  return !!scheme && scheme[1]!.length > 1 && scheme[1]!.toLowerCase() !== "file";
}

const REMOTE = /^(?:https?:)?\/\//i;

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

/** A remote image in model HTML is not loaded: the view shows a click-to-load placeholder. */
function holdRemoteImage(image: Element): void {
  const source = image.getAttribute("src") ?? "";
  image.removeAttribute("srcset");
  if (!REMOTE.test(source.trim())) return;
  image.removeAttribute("src");
  image.setAttribute("data-tovu-remote-image", source.trim());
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
    } else if (node.nodeName === "IMG") {
      holdRemoteImage(node);
    }
  });
  return strict;
}

/** Sanitises one rendered Markdown block. */
export function sanitizeMarkdownHtml(html: string): string {
  return strictPurifier().sanitize(html) as unknown as string;
}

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
  }
  return trusted.sanitize(html) as unknown as string;
}
