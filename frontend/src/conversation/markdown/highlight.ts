// Syntax highlighting through Shiki, loaded on first use: one highlighter per page with the two
// code themes and no languages; each language is loaded the first time a block needs it.
import { createSignal } from "solid-js";
import type { HighlighterCore } from "shiki/core";
import { getSetting } from "../../foundation/settings/store";
import { sanitizeTrusted } from "./sanitize";

export const DARK_CODE_THEME = "github-dark-dimmed";
export const LIGHT_CODE_THEME = "github-light-default";

const THEME_BASE_ATTRIBUTE = "data-tovu-agent-theme-base";

const ALIASES: Record<string, string> = {
  ts: "typescript",
  js: "javascript",
  mjs: "javascript",
  cjs: "javascript",
  py: "python",
  rb: "ruby",
  sh: "bash",
  shell: "bash",
  zsh: "bash",
  yml: "yaml",
  md: "markdown",
  "c++": "cpp",
  "c#": "csharp",
  golang: "go",
  rs: "rust",
  kt: "kotlin",
};

/** The grammar name for a fence's language. */
export function grammarName(lang: string): string {
  return ALIASES[lang] ?? lang;
}

/** The code theme: the setting `display.codeTheme`, "auto" following the document's theme base. */
export function codeThemeName(setting = getSetting<string>("display.codeTheme"), themeBase = documentThemeBase()): string {
  if (setting === "light") return LIGHT_CODE_THEME;
  if (setting === "dark") return DARK_CODE_THEME;
  return themeBase === "light" ? LIGHT_CODE_THEME : DARK_CODE_THEME;
}

let highlighter: Promise<HighlighterCore> | null = null;
const languages = new Map<string, Promise<boolean>>();

async function regexEngine() {
  if (typeof WebAssembly === "object") {
    try {
      const { createOnigurumaEngine } = await import("shiki/engine/oniguruma");
      return await createOnigurumaEngine(import("shiki/wasm"));
    } catch {
      // fall through to the JavaScript engine
    }
  }
  const { createJavaScriptRegexEngine } = await import("shiki/engine/javascript");
  return createJavaScriptRegexEngine();
}

function loadHighlighter(): Promise<HighlighterCore> {
  highlighter ??= (async () => {
    const [{ createHighlighterCore }, dark, light] = await Promise.all([
      import("shiki/core"),
      import("shiki/themes/github-dark-dimmed.mjs"),
      import("shiki/themes/github-light-default.mjs"),
    ]);
    return createHighlighterCore({ themes: [dark.default, light.default], langs: [], engine: regexEngine() });
  })();
  highlighter.catch(() => (highlighter = null));
  return highlighter;
}

async function ensureLanguage(core: HighlighterCore, name: string): Promise<boolean> {
  let loaded = languages.get(name);
  if (!loaded) {
    loaded = (async () => {
      const { bundledLanguages } = await import("shiki/langs");
      const loader = (bundledLanguages as Record<string, (() => Promise<{ default: unknown }>) | undefined>)[name];
      if (!loader) return false;
      await core.loadLanguage((await loader()).default as Parameters<HighlighterCore["loadLanguage"]>[0]);
      return true;
    })().catch(() => false);
    languages.set(name, loaded);
  }
  return loaded;
}

/** Highlighted, sanitised HTML of `code`, or null when the language cannot be loaded. */
export async function highlightCode(code: string, lang: string, theme: string): Promise<string | null> {
  const name = grammarName(lang);
  if (!name || name === "text" || name === "mermaid") return null;
  try {
    const core = await loadHighlighter();
    if (!(await ensureLanguage(core, name))) return null;
    return sanitizeTrusted(core.codeToHtml(code, { lang: name, theme }));
  } catch {
    return null;
  }
}

let themeBase: (() => string | null) | null = null;

/** The document's theme base attribute as a signal (it changes with the agent theme). */
export function documentThemeBase(): string | null {
  if (!themeBase) {
    const root = document.documentElement;
    const [read, write] = createSignal(root.getAttribute(THEME_BASE_ATTRIBUTE));
    new MutationObserver(() => write(root.getAttribute(THEME_BASE_ATTRIBUTE))).observe(root, { attributes: true, attributeFilter: [THEME_BASE_ATTRIBUTE] });
    themeBase = read;
  }
  return themeBase();
}
