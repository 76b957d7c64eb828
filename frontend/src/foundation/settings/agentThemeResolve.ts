// Resolution of an agent theme id to the palette tokens written on the document root.
import {
  DEFAULT_FAMILY,
  PALETTES,
  brandColour,
  canonicalThemeId,
  isPaletteFamily,
  withAlpha,
  type PaletteTokens,
  type ThemeBase,
} from "./palettes";

/** A theme imported into the engine, as its theme list reports it. */
export interface ImportedTheme {
  id: string;
  name?: string;
  /** "builtin" for the engine's own themes; anything else is the user's. */
  source?: string;
  status?: string;
  /** Why a theme with status "corrupted" cannot be used. */
  error?: string;
  base?: string;
  tokens?: {
    global?: Record<string, unknown>;
    semantic?: Record<string, unknown>;
  };
}

export interface ResolvedAgentTheme {
  /** The palette or theme id written on data-tovu-agent-theme. */
  id: string;
  base: ThemeBase;
  tokens: PaletteTokens;
  brand: string;
}

function text(source: Record<string, unknown> | undefined, name: string): string | undefined {
  const value = source?.[name];
  return typeof value === "string" && value.trim() ? value.trim() : undefined;
}

function hasTokens(theme: ImportedTheme): boolean {
  return typeof theme.tokens === "object" && theme.tokens !== null;
}

/** An imported theme the resolution can use: status "ok" with tokens. */
export function isUsableImportedTheme(theme: ImportedTheme | undefined): boolean {
  return !!theme && theme.status === "ok" && hasTokens(theme);
}

function importedTokens(theme: ImportedTheme, fallback: PaletteTokens): PaletteTokens {
  const global = theme.tokens?.global;
  const semantic = theme.tokens?.semantic;
  const accent = text(global, "accent");
  const pick = (value: string | undefined, otherwise: string) => value ?? otherwise;
  return {
    ...fallback,
    base: pick(text(global, "bg"), fallback.base),
    elevated: pick(text(semantic, "card-bg") ?? text(global, "bg-elevated"), fallback.elevated),
    panel: pick(text(global, "bg-inset"), fallback.panel),
    accent: pick(accent, fallback.accent),
    accentDim: pick(accent ? withAlpha(accent, 0.14) ?? undefined : undefined, fallback.accentDim),
    accentFg: pick(text(global, "accent-fg"), fallback.accentFg),
    fg: pick(text(global, "fg"), fallback.fg),
    muted: pick(text(global, "fg-muted"), fallback.muted),
    success: pick(text(global, "success"), fallback.success),
    warning: pick(text(global, "warning"), fallback.warning),
    danger: pick(text(global, "danger"), fallback.danger),
    radius: pick(text(global, "radius"), fallback.radius),
    selection: pick(text(semantic, "selection") ?? (accent ? withAlpha(accent, 0.32) ?? undefined : undefined), fallback.selection),
    fontUi: pick(text(global, "font-ui"), fallback.fontUi),
    fontMono: pick(text(global, "font-mono"), fallback.fontMono),
  };
}

export function resolveAgentTheme(rawId: string | null | undefined, base: ThemeBase, imported: readonly ImportedTheme[]): ResolvedAgentTheme {
  const defaultFamily = DEFAULT_FAMILY[base];
  const fallback = PALETTES[defaultFamily][base];
  const id = canonicalThemeId(rawId);
  const defaults = (withId: string, brandFamily: string = defaultFamily): ResolvedAgentTheme => ({
    id: withId,
    base,
    tokens: fallback,
    brand: brandColour(brandFamily, base),
  });

  if (id === "system") return defaults(defaultFamily);
  if (isPaletteFamily(id)) return { id, base, tokens: PALETTES[id][base], brand: brandColour(id, base) };

  const theme = imported.find((entry) => entry.id === id);
  if (theme && theme.status === "ok") {
    if (!hasTokens(theme) || theme.base !== base) return defaults(theme.id);
    return { id: theme.id, base, tokens: importedTokens(theme, fallback), brand: brandColour(theme.id, base) };
  }
  return defaults(defaultFamily);
}

const VARIABLES: ReadonlyArray<[keyof PaletteTokens, string]> = [
  ["base", "--ma-base"],
  ["elevated", "--ma-elevated"],
  ["panel", "--ma-panel"],
  ["panel2", "--ma-panel-2"],
  ["panel3", "--ma-panel-3"],
  ["accent", "--ma-accent"],
  ["accentSoft", "--ma-accent-soft"],
  ["accentDim", "--ma-accent-dim"],
  ["accentFg", "--ma-accent-fg"],
  ["fg", "--ma-fg"],
  ["muted", "--ma-muted"],
  ["success", "--ma-success"],
  ["warning", "--ma-warning"],
  ["danger", "--ma-danger"],
  ["selection", "--ma-selection"],
  ["radius", "--ma-radius"],
  ["fontUi", "--ma-font-ui"],
  ["fontMono", "--ma-font-mono"],
];

export function writeAgentTheme(theme: ResolvedAgentTheme, root: HTMLElement = document.documentElement): void {
  for (const [token, variable] of VARIABLES) root.style.setProperty(variable, theme.tokens[token]);
  root.style.setProperty("--ma-brand", theme.brand);
  root.setAttribute("data-tovu-agent-theme", theme.id);
  root.setAttribute("data-tovu-agent-theme-base", theme.base);
}
