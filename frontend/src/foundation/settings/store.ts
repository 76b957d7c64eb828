// The window's mirror of the engine's settings object. It starts from the local cache so the first
// paint already uses the last known values; the engine being unreachable never blocks it.
import { createSignal } from "solid-js";
import { readStoredJson, writeStoredJson } from "../bridge";
import { settingsEngine } from "./engine";
import { deepCopy, isPlainObject, readPath, writePath, type SettingsObject } from "./paths";

export const SETTINGS_LOCAL_CACHE_KEY = "zuvi:agent-settings";

function readCache(): SettingsObject {
  const parsed = readStoredJson(SETTINGS_LOCAL_CACHE_KEY);
  return isPlainObject(parsed) ? parsed : {};
}

// A full or disabled storage only costs the next start its warm cache.
function writeCache(settings: SettingsObject): void {
  writeStoredJson(SETTINGS_LOCAL_CACHE_KEY, settings);
}

const [settings, setSettingsSignal] = createSignal<SettingsObject>(readCache(), { equals: false });
let loaded = false;
let loadInFlight: Promise<SettingsObject> | null = null;

/** The reactive settings object (replaced as a whole on every change). */
export const settingsStore = settings;

export function settingsLoaded(): boolean {
  return loaded;
}

function adopt(next: SettingsObject, markLoaded: boolean): SettingsObject {
  setSettingsSignal(next);
  writeCache(next);
  if (markLoaded) loaded = true;
  return next;
}

export function loadSettings(force = false): Promise<SettingsObject> {
  if (!force && loaded) return Promise.resolve(settings());
  if (!force && loadInFlight) return loadInFlight;
  const run: Promise<SettingsObject> = Promise.resolve()
    .then(() => settingsEngine().getSettings())
    .then(
      (answer) => adopt(isPlainObject(answer) ? answer : {}, true),
      () => settings(),
    )
    .finally(() => {
      if (loadInFlight === run) loadInFlight = null;
    });
  loadInFlight = run;
  return run;
}

export function getSetting<T = unknown>(path: string): T | undefined {
  return readPath(settings(), path) as T | undefined;
}

export interface PutSettingsOptions {
  /** Rethrow a failed read or write instead of applying the change locally. */
  strict?: boolean;
}

// Batches run one after another: each reads, merges and writes the whole object, so two running
// at once would both start from the same read and the later write would drop the earlier change.
let batchQueue: Promise<unknown> = Promise.resolve();

export function putSetting(path: string, value: unknown, options?: PutSettingsOptions): Promise<SettingsObject> {
  return putSettingsBatch({ [path]: value }, options);
}

export function putSettingsBatch(changes: Record<string, unknown>, options: PutSettingsOptions = {}): Promise<SettingsObject> {
  const run = batchQueue.then(() => applyBatch(changes, options.strict === true));
  batchQueue = run.catch(() => undefined);
  return run;
}

function mergeChanges(base: SettingsObject, changes: Record<string, unknown>): SettingsObject {
  const next = deepCopy(base);
  for (const [path, value] of Object.entries(changes)) writePath(next, path, value);
  const model = changes["vuzadi.defaultModel"];
  if (typeof model === "string") writePath(next, "vuzadi.defaultModelSelection", { source: "user", value: model });
  return next;
}

async function applyBatch(changes: Record<string, unknown>, strict: boolean): Promise<SettingsObject> {
  const engine = settingsEngine();
  let current: SettingsObject;
  try {
    const answer = await engine.getSettings();
    current = isPlainObject(answer) ? answer : {};
  } catch (error) {
    if (strict) throw error;
    // Without a fresh read the store may be stale; writing it back whole would overwrite what the
    // engine holds, so the change only takes effect in this window.
    console.warn("[agent] settings GET 失败，仅本地生效:", error);
    return adopt(mergeChanges(settings(), changes), false);
  }
  const next = mergeChanges(current, changes);
  try {
    const answer = await engine.putSettings(next);
    return adopt(isPlainObject(answer) ? answer : next, true);
  } catch (error) {
    if (strict) throw error;
    console.warn("[agent] settings PUT 失败，仅本地生效:", error);
    return adopt(next, false);
  }
}

export async function setToolGroupStyle(style: string): Promise<SettingsObject> {
  const answer = await settingsEngine().putToolGroupStyle(style);
  return adopt(isPlainObject(answer) ? answer : settings(), isPlainObject(answer));
}

export function displayTheme(): string {
  const value = getSetting("display.theme");
  return typeof value === "string" && value ? value : "system";
}

export function displayLanguage(): "zh" | "en" {
  return getSetting("display.language") === "en" ? "en" : "zh";
}

/** Puts the store back to the cached state; for tests. */
export function resetSettingsStoreForTests(): void {
  loaded = false;
  loadInFlight = null;
  batchQueue = Promise.resolve();
  setSettingsSignal(readCache());
}
