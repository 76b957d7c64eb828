// The built-in agent palettes: eight families, each with a dark and a light variant.

export type ThemeBase = "light" | "dark";

export interface PaletteTokens {
  base: string;
  elevated: string;
  panel: string;
  panel2: string;
  panel3: string;
  accent: string;
  accentSoft: string;
  accentDim: string;
  accentFg: string;
  fg: string;
  muted: string;
  success: string;
  warning: string;
  danger: string;
  selection: string;
  radius: string;
  fontUi: string;
  fontMono: string;
}

export const PALETTE_RADIUS = "8px";
// The CJK families come before the generic one so that Chinese text (the default language)
// gets a Simplified Chinese face by name rather than whatever the system's fallback finds, if
// anything: PingFang and YaHei where they exist, Noto CJK (Debian's fonts-noto-cjk) elsewhere.
export const PALETTE_FONT_UI = "system-ui, 'PingFang SC', 'Microsoft YaHei', 'Noto Sans CJK SC', sans-serif";
export const PALETTE_FONT_MONO = "'JetBrains Mono', ui-monospace, 'Cascadia Code', Consolas, 'Noto Sans Mono CJK SC', monospace";

// Column order of the rows below.
type Row = [string, string, string, string, string, string, string, string, string, string, string, string, string, string, string];

function tokens(row: Row): PaletteTokens {
  const [base, elevated, panel, panel2, panel3, accent, accentSoft, accentDim, accentFg, fg, muted, success, warning, danger, selection] = row;
  return {
    base, elevated, panel, panel2, panel3, accent, accentSoft, accentDim, accentFg, fg, muted, success, warning, danger, selection,
    radius: PALETTE_RADIUS,
    fontUi: PALETTE_FONT_UI,
    fontMono: PALETTE_FONT_MONO,
  };
}

const DARK_STATUS = ["#34D399", "#FBBF24", "#F87171"] as const;
const LIGHT_STATUS = ["#059669", "#D97706", "#DC2626"] as const;

export const PALETTES = {
  charcoal: {
    dark: tokens(["#1A1A1D", "#212124", "#28282C", "#313136", "#3D3D44", "#8B8B93", "#A5A5AD", "rgba(139, 139, 147, .14)", "#F5F5F5", "#EDEDF2", "#9B9BA8", ...DARK_STATUS, "rgba(139, 139, 147, .32)"]),
    light: tokens(["#DCDCE3", "#E1E1E7", "#D4D4DC", "#C8C8D2", "#B4B4C2", "#8B8B93", "#6B6B73", "rgba(139, 139, 147, .12)", "#F5F5F5", "#1A1A20", "#60606E", ...LIGHT_STATUS, "rgba(139, 139, 147, .24)"]),
  },
  matte: {
    dark: tokens(["#1D1D1F", "#242426", "#2B2B2E", "#333338", "#40404A", "#A855F7", "#C4B5FD", "rgba(168, 85, 247, .12)", "#F5F2FC", "#D8D5CE", "#8F8F94", ...DARK_STATUS, "rgba(168, 85, 247, .28)"]),
    light: tokens(["#DFDDD9", "#E4E2DE", "#D8D6D1", "#CCC9C3", "#B8B4AC", "#A855F7", "#7C3AED", "rgba(168, 85, 247, .12)", "#F5F2FC", "#2A2723", "#6E6A63", ...LIGHT_STATUS, "rgba(168, 85, 247, .24)"]),
  },
  "aurora-purple": {
    dark: tokens(["#171420", "#1E1A2B", "#252035", "#2D2740", "#3A3252", "#B668FF", "#D3B8FF", "rgba(182, 104, 255, .16)", "#F5F2FC", "#EFEBFA", "#A49ABD", ...DARK_STATUS, "rgba(182, 104, 255, .34)"]),
    light: tokens(["#DEDAEA", "#E2DDED", "#D6D0E4", "#C9C2DA", "#B4ABC8", "#A855F7", "#7C3AED", "rgba(168, 85, 247, .12)", "#F5F2FC", "#221D33", "#655D80", ...LIGHT_STATUS, "rgba(168, 85, 247, .24)"]),
  },
  white: {
    dark: tokens(["#1B1B1B", "#232323", "#2B2B2B", "#343434", "#414141", "#A855F7", "#C4B5FD", "rgba(168, 85, 247, .14)", "#F5F2FC", "#EBEBEB", "#989898", ...DARK_STATUS, "rgba(168, 85, 247, .32)"]),
    light: tokens(["#E0E0E2", "#E4E4E6", "#D8D8DA", "#CECED1", "#BFBFC2", "#A855F7", "#7C3AED", "rgba(168, 85, 247, .12)", "#F5F2FC", "#17171C", "#5F5F6E", ...LIGHT_STATUS, "rgba(168, 85, 247, .24)"]),
  },
  paper: {
    dark: tokens(["#1F1B16", "#26211A", "#2E2820", "#373027", "#453C30", "#A855F7", "#C4B5FD", "rgba(168, 85, 247, .14)", "#F5F2FC", "#E7DFD1", "#A29A88", ...DARK_STATUS, "rgba(168, 85, 247, .32)"]),
    light: tokens(["#E8E4DA", "#ECE8DE", "#E2DCD0", "#D8D0C0", "#C6BCA8", "#A855F7", "#7C3AED", "rgba(168, 85, 247, .1)", "#F5F2FC", "#262219", "#6E6858", ...LIGHT_STATUS, "rgba(168, 85, 247, .22)"]),
  },
  dawn: {
    dark: tokens(["#1B1B24", "#22222C", "#2A2A36", "#333341", "#404052", "#A855F7", "#C4B5FD", "rgba(168, 85, 247, .14)", "#F5F2FC", "#E4E4EF", "#9494AB", ...DARK_STATUS, "rgba(168, 85, 247, .32)"]),
    light: tokens(["#DCDCE6", "#E0E0E9", "#D6D6E1", "#CCCCD9", "#B9B9C9", "#A855F7", "#7C3AED", "rgba(168, 85, 247, .12)", "#F5F2FC", "#1D1D27", "#62627A", ...LIGHT_STATUS, "rgba(168, 85, 247, .24)"]),
  },
  "aurora-blue": {
    dark: tokens(["#131A24", "#18222F", "#1E2A3A", "#243347", "#2E405A", "#4C9BFF", "#9CC8FF", "rgba(76, 155, 255, .16)", "#F5F2FC", "#E9F1FA", "#93A5BC", ...DARK_STATUS, "rgba(76, 155, 255, .34)"]),
    light: tokens(["#DAE1EB", "#DDE3ED", "#D2DAE6", "#C4CEDD", "#AFBCD0", "#2563EB", "#1D4ED8", "rgba(37, 99, 235, .12)", "#F5F2FC", "#16202E", "#54657C", ...LIGHT_STATUS, "rgba(37, 99, 235, .24)"]),
  },
  "high-contrast": {
    dark: tokens(["#000000", "#000000", "#141414", "#1F1F1F", "#2B2B2B", "#FFD400", "#FFE45C", "rgba(255, 212, 0, .22)", "#000000", "#FFFFFF", "#E0E0E0", "#3DFF88", "#FF9E00", "#FF5252", "rgba(255, 212, 0, .38)"]),
    light: tokens(["#FFFFFF", "#FFFFFF", "#F4F4F4", "#E8E8E8", "#D6D6D6", "#0031D9", "#0026A8", "rgba(0, 49, 217, .18)", "#FFFFFF", "#000000", "#1F1F1F", "#007A3D", "#9A5B00", "#C40000", "rgba(0, 49, 217, .30)"]),
  },
} as const satisfies Record<string, Record<ThemeBase, PaletteTokens>>;

export type PaletteFamily = keyof typeof PALETTES;

export const DEFAULT_FAMILY: Record<ThemeBase, PaletteFamily> = { dark: "charcoal", light: "white" };

const ALIASES: Record<string, PaletteFamily> = {
  dark: "charcoal",
  light: "white",
  "high-contrast-light": "high-contrast",
  "high-contrast-dark": "high-contrast",
};

export function isPaletteFamily(id: string): id is PaletteFamily {
  return Object.prototype.hasOwnProperty.call(PALETTES, id);
}

/** A stored theme id with the old aliases mapped to their families. */
export function canonicalThemeId(id: string | null | undefined): string {
  const text = (id ?? "").trim();
  if (!text) return "system";
  return ALIASES[text] ?? text;
}

export function brandColour(family: string, base: ThemeBase): string {
  if (family === "aurora-blue") return base === "light" ? "#2563EB" : "#4C9BFF";
  return base === "light" ? "#7C3AED" : "#A855F7";
}

/**
 * A six-digit hexadecimal colour at the given alpha, as "rgba(r, g, b, .14)"; null for anything
 * that is not a six-digit hexadecimal colour.
 */
export function withAlpha(hex: string, alpha: number): string | null {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex.trim());
  if (!match) return null;
  const [r, g, b] = match.slice(1).map((part) => parseInt(part, 16));
  const a = String(alpha).replace(/^0\./, ".");
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}
