// Math through KaTeX, loaded on first use. Rendered blocks hold placeholders; once KaTeX is here
// the view fills them with its output, which keeps KaTeX's own styling (it is not model input).
import type katexModule from "katex";
import { escapeHtml } from "./escape";

type Katex = typeof katexModule;

let katex: Katex | null = null;
let loading: Promise<Katex> | null = null;

/** KaTeX with its style sheet, loaded once per page. */
export function loadKatex(): Promise<Katex> {
  loading ??= Promise.all([import("katex"), import("katex/dist/katex.min.css")]).then(([module]) => {
    katex = (module as { default: Katex }).default;
    return katex;
  });
  return loading;
}

/** KaTeX's HTML for `tex`, or the source escaped in `<code>` when KaTeX cannot draw it. */
export function renderMath(engine: Katex, tex: string, display: boolean): string {
  try {
    const html = engine.renderToString(tex, { displayMode: display, throwOnError: false, output: "html", strict: "ignore", trust: false });
    // With throwOnError off KaTeX answers a red error span; show the source instead.
    if (html.includes("katex-error")) return `<code>${escapeHtml(tex)}</code>`;
    return html;
  } catch {
    return `<code>${escapeHtml(tex)}</code>`;
  }
}

export const MATH_SELECTOR = "[data-tovu-math]";

/** The placeholder a rendered block holds until KaTeX fills it: the source, readable meanwhile. */
export function mathPlaceholder(tex: string, display: boolean): string {
  const tag = display ? "div" : "span";
  const cls = display ? "tovu-math-block" : "tovu-math-inline";
  return `<${tag} class="${cls}" data-tovu-math="${escapeHtml(tex)}"${display ? ' data-tovu-math-display=""' : ""}>${escapeHtml(tex)}</${tag}>`;
}

/** Fills every math placeholder under `root`; loads KaTeX when there is any. */
export async function fillMath(root: ParentNode): Promise<void> {
  if (!root.querySelector(MATH_SELECTOR)) return;
  const engine = katex ?? (await loadKatex().catch(() => null));
  for (const element of root.querySelectorAll<HTMLElement>(MATH_SELECTOR)) {
    const tex = element.dataset.tovuMath ?? "";
    element.removeAttribute("data-tovu-math");
    element.innerHTML = engine ? renderMath(engine, tex, element.hasAttribute("data-tovu-math-display")) : `<code>${escapeHtml(tex)}</code>`;
  }
}
