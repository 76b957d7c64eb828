// One Marked instance with the program's extensions and overrides; renders a single top-level
// token to sanitised HTML.
import { Marked, type Token, type Tokens, type TokensList } from "marked";
import { appLinksSeam } from "../seams/appSeams";
import { linkKind, localPathOfLink, splitLineSuffix } from "../links/linkKinds";
import { judgeImageAddress } from "../images/imageAddress";
import { escapeHtml } from "./escape";
import { markdownExtensions, pathLinkHtml } from "./extensions";
import { wholeTextPath } from "./paths";
import { sanitizeMarkdownHtml } from "./sanitize";

const URL_START = /^(?:https?:\/\/|www\.)[^\s<>[\]\p{Script=Han}\u3000-\u303F\uFF01-\uFF07\uFF0A-\uFF0F\uFF1A-\uFF20]+/iu;
const EMAIL = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/;
const URL_TRAILING = /[.,;:!?，。；：！？、…'"”’』」】〉《》]+$/u;
const EXACT_WEB_URL = /^https?:\/\/[^\s<>"'`]+$/i;
const DRIVE = /^[A-Za-z]:[\\/]/;

const count = (text: string, char: string): number => text.split(char).length - 1;

/** Cuts trailing punctuation and closing brackets that have no opening partner. */
export function trimAutolink(url: string): string {
  let text = url;
  for (;;) {
    const before = text;
    text = text.replace(URL_TRAILING, "");
    for (const [open, close] of [["(", ")"], ["（", "）"]] as const) {
      while (text.endsWith(close) && count(text, close) > count(text, open)) text = text.slice(0, -1);
    }
    if (text === before) return text;
  }
}

/** A local image reference: not http(s), data or blob; `file:`, a drive path or no scheme. */
export function isLocalImageTarget(href: string): boolean {
  const text = href.trim();
  if (/^(?:https?|data|blob):/i.test(text) || text.startsWith("//")) return false;
  return /^file:/i.test(text) || DRIVE.test(text) || !/^[A-Za-z][A-Za-z0-9+.-]*:/.test(text);
}

function stripAnchors(html: string): string {
  return html.replace(/<\/?a\b[^>]*>/gi, "");
}

function createMarked(): Marked {
  const marked = new Marked({ gfm: true });
  marked.use({
    extensions: markdownExtensions,
    tokenizer: {
      url(src) {
        const email = EMAIL.exec(src);
        if (email) {
          return { type: "link", raw: email[0], text: email[0], href: `mailto:${email[0]}`, tokens: [{ type: "text", raw: email[0], text: email[0] }] };
        }
        const found = URL_START.exec(src);
        if (!found) return undefined;
        const url = trimAutolink(found[0]);
        if (url.length <= 4 || /^www\.$/i.test(url)) return undefined;
        const href = /^www\./i.test(url) ? `http://${url}` : url;
        return { type: "link", raw: url, text: url, href, tokens: [{ type: "text", raw: url, text: url, escaped: false } as Tokens.Text] };
      },
    },
    renderer: {
      codespan({ text }) {
        const trimmed = text.trim();
        if (EXACT_WEB_URL.test(trimmed)) return `<a class="tovu-code-link" href="${escapeHtml(trimmed)}"><code>${escapeHtml(text)}</code></a>`;
        const path = wholeTextPath(trimmed);
        if (path) return pathLinkHtml(path, `<code>${escapeHtml(text)}</code>`, " tovu-path-code");
        return `<code>${escapeHtml(text)}</code>`;
      },
      link({ href, tokens }) {
        const inner = this.parser.parseInline(tokens);
        const app = appLinksSeam.get().parseAppLink(href);
        if (app) {
          return `<a href="#zuvi-app-${escapeHtml(app.appId)}" class="zuvi-app-mention" data-zuvi-app="${escapeHtml(app.appId)}" data-zuvi-link="${escapeHtml(app.href)}">${inner}</a>`;
        }
        const local = localPathOfLink(href);
        if (local !== null && linkKind(href.trim()) === "other") return pathLinkHtml(splitLineSuffix(local), stripAnchors(inner));
        return false;
      },
      image({ href, text }) {
        const alt = escapeHtml(text);
        // Judged by the address the page would resolve ("https:host/x" is a web address too).
        const verdict = judgeImageAddress(href.trim());
        if (verdict.kind === "ask") return `<span data-tovu-remote-image="${escapeHtml(verdict.url)}" data-image-alt="${alt}"></span>`;
        if (isLocalImageTarget(href)) return `<span data-tovu-local-image="${escapeHtml(href)}" data-image-alt="${alt}"></span>`;
        return false;
      },
    },
  });
  return marked;
}

let instance: Marked | null = null;
const markdown = (): Marked => (instance ??= createMarked());

/** The top-level tokens of `text`. */
export function lexMarkdown(text: string): TokensList {
  return markdown().lexer(text);
}

/** One top-level token as sanitised HTML; a rendering failure gives "". */
export function renderToken(token: Token, links: TokensList["links"] = {}): string {
  try {
    const list = Object.assign([token], { links }) as TokensList;
    return sanitizeMarkdownHtml(markdown().parser(list));
  } catch {
    return "";
  }
}

/** A whole text rendered at once (notices and tests). */
export function renderMarkdown(text: string): string {
  const tokens = lexMarkdown(text);
  return tokens.map((token) => (token.type === "space" ? "" : renderToken(token, tokens.links))).join("");
}
