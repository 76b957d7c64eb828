// The engine operations the settings store and the agent theme need. The boot hands in the engine
// client (`useSettingsEngine`); until then every call fails and the store stays on its cache.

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

function unavailable(): Promise<never> {
  return Promise.reject(new Error("agent_engine_unavailable"));
}

const UNWIRED: SettingsEngine = {
  getSettings: unavailable,
  putSettings: unavailable,
  putToolGroupStyle: unavailable,
  listThemes: unavailable,
};

let current: SettingsEngine = UNWIRED;

export function settingsEngine(): SettingsEngine {
  return current;
}

/** Replaces the engine transport; returns the previous one so a test can put it back. */
export function useSettingsEngine(engine: SettingsEngine): SettingsEngine {
  const previous = current;
  current = engine;
  return previous;
}
