// One-time renaming of local-storage keys that an earlier edition wrote under "tovu".
// Pass one copies every such key to its new name (old keys stay); pass two moves the agent's
// own keys for good. Each pass runs once, remembered by its marker.

export const LEGACY_MARKER_V1 = "zuvi:legacy-storage-migrated";
export const LEGACY_MARKER_V2 = "zuvi:legacy-storage-migrated-v2";

const MOVED_KEYS = ["tovu:agent-settings", "tovu:agent-home-selection"];
const MOVED_PREFIXES = [
  "tovu:agent-input-history:",
  "tovu:agent-commands:",
  "tovu:agent-verbosity:",
  "tovu:agent-groups:",
  "tovu:agent-toolcards:",
  "tovu:agent-queue:",
];

/** The part of `Storage` the migration needs. */
export interface KeyValueStorage {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function renamedKey(key: string): string {
  return key.replaceAll("tovu", "zuvi").replaceAll("Tovu", "Zuvi").replaceAll("TOVU", "ZUVI");
}

function allKeys(storage: KeyValueStorage): string[] {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    if (key !== null) keys.push(key);
  }
  return keys;
}

function copyPass(storage: KeyValueStorage): void {
  for (const key of allKeys(storage)) {
    if (!key.toLowerCase().includes("tovu")) continue;
    const target = renamedKey(key);
    if (target === key || storage.getItem(target) !== null) continue;
    let value = storage.getItem(key);
    if (value === null) continue;
    // Prompt configurations name their update command by the product's name.
    if (target.includes("prompt-configs")) value = value.replaceAll("update-tovu", "update-zuvi");
    storage.setItem(target, value);
  }
}

function movePass(storage: KeyValueStorage): void {
  for (const key of allKeys(storage)) {
    if (!MOVED_KEYS.includes(key) && !MOVED_PREFIXES.some((prefix) => key.startsWith(prefix))) continue;
    const value = storage.getItem(key);
    if (value === null) continue;
    storage.setItem(renamedKey(key), value);
    storage.removeItem(key);
  }
}

/** Runs the passes not yet recorded; any storage failure ends the migration quietly. */
export function migrateLegacyStorage(storage: KeyValueStorage | null | undefined, now: () => Date = () => new Date()): void {
  if (!storage) return;
  try {
    if (storage.getItem(LEGACY_MARKER_V1) === null) {
      copyPass(storage);
      storage.setItem(LEGACY_MARKER_V1, now().toISOString());
    }
    if (storage.getItem(LEGACY_MARKER_V2) === null) {
      movePass(storage);
      storage.setItem(LEGACY_MARKER_V2, now().toISOString());
    }
  } catch {
    // Storage full or blocked: start-up goes on with the keys as they are.
  }
}

/** The local storage of this window, or null where there is none or it is blocked. */
export function windowLocalStorage(): KeyValueStorage | null {
  try {
    return typeof window !== "undefined" && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}
