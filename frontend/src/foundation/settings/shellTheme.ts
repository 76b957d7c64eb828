// The shell theme preference and the font size: kept in local storage, applied to the document
// root at once and shared between windows through storage events.
import { readStoredString, writeStoredString } from "../bridge";
import type { ThemeBase } from "./palettes";

export const THEME_PREFERENCE_KEY = "zuvi.theme.preference";
export const FONT_SIZE_PREFERENCE_KEY = "zuvi.font-size.preference";

export type ThemePreference = "system" | "light" | "dark" | "high-contrast" | "eye-care";

export interface ThemeOption {
  value: ThemePreference;
  labelKey: string;
  descriptionKey: string;
  base: ThemeBase | "system";
  icon: "monitor" | "sun" | "moon" | "contrast" | "eye";
}

export const THEME_OPTIONS: readonly ThemeOption[] = [
  { value: "system", labelKey: "settings.display.theme.system", descriptionKey: "settings.display.theme.systemDescription", base: "system", icon: "monitor" },
  { value: "light", labelKey: "settings.display.theme.light", descriptionKey: "settings.display.theme.lightDescription", base: "light", icon: "sun" },
  { value: "dark", labelKey: "settings.display.theme.dark", descriptionKey: "settings.display.theme.darkDescription", base: "dark", icon: "moon" },
  { value: "high-contrast", labelKey: "settings.display.theme.highContrast", descriptionKey: "settings.display.theme.highContrastDescription", base: "dark", icon: "contrast" },
  { value: "eye-care", labelKey: "settings.display.theme.eyeCare", descriptionKey: "settings.display.theme.eyeCareDescription", base: "light", icon: "eye" },
];

export type FontSizePreference = "small" | "default" | "large" | "extra-large";

export const FONT_SIZES: Readonly<Record<FontSizePreference, { px: number; scale: number; labelKey: string }>> = {
  small: { px: 12, scale: 0.94, labelKey: "settings.display.fontSize.small" },
  default: { px: 13, scale: 1, labelKey: "settings.display.fontSize.default" },
  large: { px: 14, scale: 1.08, labelKey: "settings.display.fontSize.large" },
  "extra-large": { px: 15, scale: 1.16, labelKey: "settings.display.fontSize.extraLarge" },
};

export interface ThemeChangedDetail {
  preference: ThemePreference;
  resolved: ThemeBase;
}

export interface FontSizeChangedDetail {
  preference: FontSizePreference;
  px: number;
  scale: number;
}

function themeOption(preference: unknown): ThemeOption {
  return THEME_OPTIONS.find((option) => option.value === preference) ?? (THEME_OPTIONS[0] as ThemeOption);
}

export function isThemePreference(value: unknown): value is ThemePreference {
  return THEME_OPTIONS.some((option) => option.value === value);
}

function isFontSize(value: unknown): value is FontSizePreference {
  return typeof value === "string" && Object.prototype.hasOwnProperty.call(FONT_SIZES, value);
}

export function themePreference(): ThemePreference {
  const stored = readStoredString(THEME_PREFERENCE_KEY);
  return isThemePreference(stored) ? stored : "system";
}

export function fontSizePreference(): FontSizePreference {
  const stored = readStoredString(FONT_SIZE_PREFERENCE_KEY);
  return isFontSize(stored) ? stored : "default";
}

function prefersScheme(scheme: "dark" | "light"): boolean {
  try {
    return globalThis.matchMedia?.(`(prefers-color-scheme: ${scheme})`).matches === true;
  } catch {
    return false;
  }
}

export function resolveTheme(preference: unknown): ThemeBase {
  const option = themeOption(preference);
  if (option.base !== "system") return option.base;
  if (prefersScheme("dark")) return "dark";
  if (prefersScheme("light")) return "light";
  return "dark";
}

export function applyTheme(preference: unknown): ThemeChangedDetail {
  const option = themeOption(preference);
  const resolved = resolveTheme(option.value);
  const root = document.documentElement;
  root.setAttribute("data-zuvi-theme-preference", option.value);
  root.setAttribute("data-zuvi-theme", resolved);
  root.setAttribute("data-zuvi-theme-base", option.base);
  root.setAttribute("data-color-scheme", resolved);
  root.style.colorScheme = resolved;
  const detail: ThemeChangedDetail = { preference: option.value, resolved };
  window.dispatchEvent(new CustomEvent("zuviThemeChanged", { detail }));
  return detail;
}

export function setThemePreference(preference: unknown): ThemeChangedDetail {
  const option = themeOption(preference);
  writeStoredString(THEME_PREFERENCE_KEY, option.value);
  return applyTheme(option.value);
}

export function applyFontSize(size: unknown): FontSizeChangedDetail {
  const preference: FontSizePreference = isFontSize(size) ? size : "default";
  const { px, scale } = FONT_SIZES[preference];
  const root = document.documentElement;
  root.setAttribute("data-zuvi-font-size", preference);
  root.style.setProperty("--vscode-font-size", `${px}px`);
  root.style.setProperty("--zuvi-font-size", `${px}px`);
  root.style.setProperty("--zuvi-font-scale", String(scale));
  const detail: FontSizeChangedDetail = { preference, px, scale };
  window.dispatchEvent(new CustomEvent("zuviFontSizeChanged", { detail }));
  return detail;
}

export function setFontSizePreference(size: unknown): FontSizeChangedDetail {
  const preference: FontSizePreference = isFontSize(size) ? size : "default";
  writeStoredString(FONT_SIZE_PREFERENCE_KEY, preference);
  return applyFontSize(preference);
}

/** Subscribes to changes of the system colour scheme; returns the unsubscribe function. */
export function onSystemSchemeChange(listener: () => void): () => void {
  let query: MediaQueryList | undefined;
  try {
    query = globalThis.matchMedia?.("(prefers-color-scheme: dark)");
  } catch {
    query = undefined;
  }
  if (!query || typeof query.addEventListener !== "function") return () => {};
  query.addEventListener("change", listener);
  return () => query?.removeEventListener("change", listener);
}

// A first start is dark, not "system": a missing or unknown stored preference becomes "dark".
function storedOrDark(): ThemePreference {
  const stored = readStoredString(THEME_PREFERENCE_KEY);
  if (isThemePreference(stored)) return stored;
  writeStoredString(THEME_PREFERENCE_KEY, "dark");
  return "dark";
}

export function startThemeSync(): () => void {
  applyTheme(storedOrDark());
  const onStorage = (event: StorageEvent) => {
    if (event.key === THEME_PREFERENCE_KEY) applyTheme(storedOrDark());
  };
  window.addEventListener("storage", onStorage);
  const stopScheme = onSystemSchemeChange(() => {
    if (readStoredString(THEME_PREFERENCE_KEY) === "system") applyTheme("system");
  });
  return () => {
    window.removeEventListener("storage", onStorage);
    stopScheme();
  };
}

export function startFontSizeSync(): () => void {
  applyFontSize(fontSizePreference());
  const onStorage = (event: StorageEvent) => {
    if (event.key === FONT_SIZE_PREFERENCE_KEY) applyFontSize(fontSizePreference());
  };
  window.addEventListener("storage", onStorage);
  return () => window.removeEventListener("storage", onStorage);
}
