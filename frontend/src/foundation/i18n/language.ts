// The current language of the interface: a reactive value mirrored from the display setting
// "display.language", so every text on screen follows a change at once.
import { createSignal } from "solid-js";
import { displayLanguage, loadSettings, putSetting } from "../settings/store";

export type Language = "zh" | "en";

const [language, setLanguageSignal] = createSignal<Language>(displayLanguage());

export const currentLanguage = language;

function normalise(value: unknown): Language {
  return value === "en" ? "en" : "zh";
}

/** Switches the shown language without storing it (a caller that stores it itself). */
export function showLanguage(next: Language): void {
  setLanguageSignal(normalise(next));
}

/** Switches the language now and stores it with the engine's settings. */
export function setLanguage(next: Language): Promise<unknown> {
  const value = normalise(next);
  setLanguageSignal(value);
  return putSetting("display.language", value).catch(() => undefined);
}

/** Takes the language from the cache, then again from the engine's settings once they load. */
export async function initLanguage(): Promise<void> {
  setLanguageSignal(displayLanguage());
  await loadSettings();
  setLanguageSignal(displayLanguage());
}
