// The engine operations the settings store and the agent theme need. The engine client satisfies
// this interface; tests and the boot may hand in another one with `useSettingsEngine`.
import { httpSettingsEngine } from "./engineHttp";

export interface SettingsEngine {
  /** GET the whole settings object. */
  getSettings(): Promise<unknown>;
  /** PUT the whole settings object; answers the stored object. */
  putSettings(settings: Record<string, unknown>): Promise<unknown>;
  /** PUT the tool-group display style; answers the whole settings object. */
  putToolGroupStyle(style: string): Promise<unknown>;
  /** GET the imported themes: {themes: [...]}. */
  listThemes(): Promise<unknown>;
}

let current: SettingsEngine = httpSettingsEngine;

export function settingsEngine(): SettingsEngine {
  return current;
}

/** Replaces the engine transport; returns the previous one so a test can put it back. */
export function useSettingsEngine(engine: SettingsEngine): SettingsEngine {
  const previous = current;
  current = engine;
  return previous;
}
