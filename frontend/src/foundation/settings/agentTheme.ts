// The agent theme: a named palette (built in or imported into the engine) from the setting
// "display.theme", applied in the light or dark variant that the shell theme resolves to.
import { createSignal } from "solid-js";
import { translate } from "../i18n/translate";
import { showToast } from "../ui/toast";
import { resolveAgentTheme, isUsableImportedTheme, writeAgentTheme, type ImportedTheme, type ResolvedAgentTheme } from "./agentThemeResolve";
import { settingsEngine } from "./engine";
import { canonicalThemeId, isPaletteFamily, type ThemeBase } from "./palettes";
import { onSystemSchemeChange, resolveTheme, themePreference } from "./shellTheme";
import { displayTheme, loadSettings, putSetting } from "./store";

const [selected, setSelected] = createSignal<string>("system");
const [imported, setImported] = createSignal<readonly ImportedTheme[]>([]);
const [listFailed, setListFailed] = createSignal(false);

export const selectedAgentTheme = selected;
export const importedThemes = imported;
/** Whether the last read of the theme list failed (the previous list is kept). */
export const importedThemesFailed = listFailed;

let stopFollowing: (() => void) | null = null;

function currentBase(): ThemeBase {
  return resolveTheme(themePreference()) === "light" ? "light" : "dark";
}

export function applyAgentTheme(id: string): ResolvedAgentTheme {
  const theme = resolveAgentTheme(id, currentBase(), imported());
  writeAgentTheme(theme);
  return theme;
}

/** Applies a theme id now and again whenever the shell theme or the system colour scheme changes. */
export function selectAgentTheme(id: string): ResolvedAgentTheme {
  stopFollowing?.();
  setSelected(id);
  const reapply = () => applyAgentTheme(id);
  window.addEventListener("zuviThemeChanged", reapply);
  const stopScheme = onSystemSchemeChange(reapply);
  stopFollowing = () => {
    window.removeEventListener("zuviThemeChanged", reapply);
    stopScheme();
  };
  return applyAgentTheme(id);
}

export function setAgentTheme(id: string): Promise<unknown> {
  selectAgentTheme(id);
  return putSetting("display.theme", id).catch(() => undefined);
}

function isBuiltIn(id: string): boolean {
  const canonical = canonicalThemeId(id);
  return canonical === "system" || isPaletteFamily(canonical);
}

let themesInFlight: Promise<readonly ImportedTheme[]> | null = null;

export function loadImportedThemes(force = false): Promise<readonly ImportedTheme[]> {
  if (themesInFlight && !force) return themesInFlight;
  const run = refreshImportedThemes().finally(() => {
    if (themesInFlight === run) themesInFlight = null;
  });
  themesInFlight = run;
  return run;
}

async function refreshImportedThemes(): Promise<readonly ImportedTheme[]> {
  try {
    const answer = (await settingsEngine().listThemes()) as { themes?: unknown } | null;
    const list = Array.isArray(answer?.themes) ? (answer.themes as ImportedTheme[]) : [];
    setImported(list.filter((theme) => theme && typeof theme.id === "string"));
    setListFailed(false);
  } catch {
    setListFailed(true);
    return imported();
  }
  const id = selected();
  const entry = imported().find((theme) => theme.id === id);
  if (isBuiltIn(id) || isUsableImportedTheme(entry)) {
    selectAgentTheme(id);
    return imported();
  }
  // The selected pack disappeared or broke: tell the user and store the reverted choice.
  showToast(translate("settings.theme.corruptedFallback"), "warning");
  const usableBase = entry?.status === "ok" && (entry.base === "light" || entry.base === "dark");
  await setAgentTheme(usableBase && entry ? (entry.base as string) : "system");
  return imported();
}

export async function initAgentTheme(): Promise<void> {
  selectAgentTheme(displayTheme());
  await loadSettings();
  selectAgentTheme(displayTheme());
  await loadImportedThemes();
}

/** Drops listeners and state; for tests. */
export function resetAgentThemeForTests(): void {
  stopFollowing?.();
  stopFollowing = null;
  themesInFlight = null;
  setSelected("system");
  setImported([]);
  setListFailed(false);
}
