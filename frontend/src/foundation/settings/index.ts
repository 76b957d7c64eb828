export { applyAgentTheme, importedThemes, importedThemesFailed, initAgentTheme, loadImportedThemes, selectAgentTheme, selectedAgentTheme, setAgentTheme } from "./agentTheme";
export { resolveAgentTheme, writeAgentTheme, type ImportedTheme, type ResolvedAgentTheme } from "./agentThemeResolve";
export { settingsEngine, useSettingsEngine, type SettingsEngine } from "./engine";
export { brandColour, canonicalThemeId, DEFAULT_FAMILY, PALETTES, withAlpha, type PaletteFamily, type PaletteTokens, type ThemeBase } from "./palettes";
export {
  applyFontSize,
  applyTheme,
  FONT_SIZE_PREFERENCE_KEY,
  FONT_SIZES,
  fontSizePreference,
  resolveTheme,
  setFontSizePreference,
  setThemePreference,
  startFontSizeSync,
  startThemeSync,
  THEME_OPTIONS,
  THEME_PREFERENCE_KEY,
  themePreference,
  type FontSizePreference,
  type ThemePreference,
} from "./shellTheme";
export {
  displayLanguage,
  displayTheme,
  getSetting,
  loadSettings,
  putSetting,
  putSettingsBatch,
  SETTINGS_LOCAL_CACHE_KEY,
  setToolGroupStyle,
  settingsLoaded,
  settingsStore,
  type PutSettingsOptions,
} from "./store";
export { startThemeDaemonSync, useThemeDaemon, type DaemonThemeEvent, type ThemeDaemon } from "./themeDaemonSync";
