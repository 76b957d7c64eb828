// The program's own Markdown syntax on top of GFM: display and inline math, GitHub-style alerts,
// footnotes and file-path links.
import type { TokenizerAndRendererExtension, Tokens } from "marked";
import { escapeHtml } from "./escape";
import { mathPlaceholder } from "./math";
import { detectPathAt, findPathStart, mayStartPathAfter, type DetectedPath } from "./paths";

export const ALERT_KINDS = ["note", "tip", "important", "warning", "caution"] as const;

/** The anchor of a path link; `content` is HTML (the path and line when not given). */
export function pathLinkHtml(found: Pick<DetectedPath, "path" | "line">, content?: string, extraClass = ""): string {
  const line = found.line === undefined ? "" : ` data-tovu-line="${found.line}"`;
  const text = content ?? escapeHtml(found.line === undefined ? found.path : `${found.path}:${found.line}`);
  return `<a class="tovu-path${extraClass}" data-tovu-path="${escapeHtml(found.path)}"${line} role="link" tabindex="0">${text}</a>`;
}

const MATH_BLOCK = /^(?:\$\$\n?([\s\S]+?)\n?\$\$|\\\[\n?([\s\S]+?)\n?\\\])[ \t]*(?:\n|$)/;
const ALERT = /^ {0,3}>[ \t]*\[!([A-Za-z]+)\][ \t]*(?:\n|$)((?: {0,3}>.*(?:\n|$))*)/;
const FOOTNOTE_DEF = /^\[\^([^\]\s]+)\]:[ \t]*(.*)(?:\n|$)/;
const MATH_DOLLAR = /^\$(?![\s\d$])((?:\\[\s\S]|[^\\$\n])+?)\$(?!\d)/;
const MATH_PAREN = /^\\\(([\s\S]+?)\\\)/;
const FOOTNOTE_REF = /^\[\^([^\]\s]+)\](?![:(])/;

interface MathToken extends Tokens.Generic {
  tex: string;
}

const mathBlock: TokenizerAndRendererExtension = {
  name: "tovuMathBlock",
  level: "block",
  start: (src) => src.match(/\$\$|\\\[/)?.index,
  tokenizer(src) {
    const match = MATH_BLOCK.exec(src);
    const tex = match?.[1] ?? match?.[2];
    if (!match || !tex?.trim()) return undefined;
    return { type: "tovuMathBlock", raw: match[0], tex };
  },
  renderer: (token) => mathPlaceholder((token as MathToken).tex, true),
};

const alert: TokenizerAndRendererExtension = {
  name: "tovuAlert",
  level: "block",
  start: (src) => src.match(/^ {0,3}>[ \t]*\[!/m)?.index,
  tokenizer(src) {
    const match = ALERT.exec(src);
    if (!match) return undefined;
    const named = match[1]!.toLowerCase();
    const kind = (ALERT_KINDS as readonly string[]).includes(named) ? named : "note";
    const body = match[2]!.replace(/^ {0,3}> ?/gm, "");
    return { type: "tovuAlert", raw: match[0], kind, tokens: this.lexer.blockTokens(body, []) };
  },
  renderer(token) {
    const kind = token.kind as string;
    const body = this.parser.parse(token.tokens ?? []);
    return `<div class="tovu-alert tovu-alert-${kind}"><div class="tovu-alert-title">${kind.toUpperCase()}</div>${body}</div>`;
  },
};

const footnoteDef: TokenizerAndRendererExtension = {
  name: "tovuFootnoteDef",
  level: "block",
  start: (src) => src.match(/^\[\^/m)?.index,
  tokenizer(src) {
    const match = FOOTNOTE_DEF.exec(src);
    if (!match) return undefined;
    return { type: "tovuFootnoteDef", raw: match[0], id: match[1], text: match[2] };
  },
  renderer: (token) => `<div class="tovu-footnote-def"><sup>[${escapeHtml(token.id as string)}]</sup> ${escapeHtml(token.text as string)}</div>`,
};

const mathInline: TokenizerAndRendererExtension = {
  name: "tovuMathInline",
  level: "inline",
  start: (src) => src.match(/\$|\\\(/)?.index,
  tokenizer(src) {
    const match = MATH_DOLLAR.exec(src) ?? MATH_PAREN.exec(src);
    const tex = match?.[1];
    // The closing "$" may not follow a space; blank content is no math.
    if (!match || !tex?.trim() || (match[0].startsWith("$") && /\s$/.test(tex))) return undefined;
    return { type: "tovuMathInline", raw: match[0], tex };
  },
  renderer: (token) => mathPlaceholder((token as MathToken).tex, false),
};

const footnoteRef: TokenizerAndRendererExtension = {
  name: "tovuFootnoteRef",
  level: "inline",
  start: (src) => src.match(/\[\^/)?.index,
  tokenizer(src) {
    const match = FOOTNOTE_REF.exec(src);
    if (!match) return undefined;
    return { type: "tovuFootnoteRef", raw: match[0], id: match[1] };
  },
  renderer: (token) => `<sup class="tovu-footnote-ref">[${escapeHtml(token.id as string)}]</sup>`,
};

function lastCharOf(tokens: Tokens.Generic[]): string | undefined {
  const raw = tokens[tokens.length - 1]?.raw;
  return raw ? raw[raw.length - 1] : undefined;
}

const pathLink: TokenizerAndRendererExtension = {
  name: "tovuPathLink",
  level: "inline",
  start(src) {
    const index = findPathStart(src);
    return index < 0 ? undefined : index;
  },
  tokenizer(src, tokens) {
    if (!mayStartPathAfter(lastCharOf(tokens as Tokens.Generic[]))) return undefined;
    const found = detectPathAt(src, 0);
    if (!found) return undefined;
    return { type: "tovuPathLink", raw: src.slice(0, found.length), path: found.path, line: found.line };
  },
  renderer: (token) => pathLinkHtml({ path: token.path as string, line: token.line as number | undefined }),
};

export const markdownExtensions: TokenizerAndRendererExtension[] = [mathBlock, alert, footnoteDef, mathInline, footnoteRef, pathLink];
