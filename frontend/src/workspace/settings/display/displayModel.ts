// What the display section reads and decides without the page: the tool-group styles, the theme
// cards of the grid and the size limit of an imported theme file.
import { keySegment } from "../../../foundation/i18n/keySegment";
import { translate } from "../../../foundation/i18n/translate";
import { DEFAULT_FAMILY, PALETTES, type PaletteTokens, type ThemeBase } from "../../../foundation/settings/palettes";
import { resolveAgentTheme, type ImportedTheme } from "../../../foundation/settings/agentThemeResolve";

export const TOOL_GROUP_STYLES = ["count", "icons", "grouped", "recent"] as const;
export type ToolGroupStyle = (typeof TOOL_GROUP_STYLES)[number];

export const readToolGroupStyle = (value: unknown): ToolGroupStyle =>
  (TOOL_GROUP_STYLES as readonly unknown[]).includes(value) ? (value as ToolGroupStyle) : "count";

/** Theme files above this size are refused before anything is sent. */
export const THEME_IMPORT_LIMIT_BYTES = 256 * 1024;

/** Where the engine keeps the user's themes. */
export const THEMES_FOLDER = "~/.tovu/themes";

export interface ThemeCard {
  id: string;
  name: string;
  builtin: boolean;
  corrupted: boolean;
  error: string;
  light: PaletteTokens;
  dark: PaletteTokens;
}

/** A grid card: a built-in theme's own variants; a user theme's tokens for its base and the
 * default variant for the other; without tokens, the defaults. */
export function themeCard(theme: ImportedTheme, all: readonly ImportedTheme[]): ThemeCard {
  const builtin = theme.source === "builtin";
  const variant = (base: ThemeBase): PaletteTokens =>
    theme.status === "corrupted" ? PALETTES[DEFAULT_FAMILY[base]][base] : resolveAgentTheme(theme.id, base, all).tokens;
  const key = `settings.display.themeName.${keySegment(theme.id)}`;
  const own = theme.name?.trim() || theme.id;
  const name = builtin && translate(key) !== key ? translate(key) : own;
  return {
    id: theme.id,
    name,
    builtin,
    corrupted: theme.status === "corrupted",
    error: typeof theme.error === "string" ? theme.error : "",
    light: variant("light"),
    dark: variant("dark"),
  };
}

/** The theme id an import answer names ({theme: {id, name}} or the theme itself). */
export function importedThemeOf(answer: unknown): { id: string; name: string } | null {
  const record = answer as { theme?: { id?: unknown; name?: unknown }; id?: unknown; name?: unknown } | null;
  const theme = record && typeof record.theme === "object" && record.theme ? record.theme : record;
  if (!theme || typeof theme.id !== "string" || !theme.id) return null;
  return { id: theme.id, name: typeof theme.name === "string" && theme.name.trim() ? theme.name.trim() : theme.id };
}
