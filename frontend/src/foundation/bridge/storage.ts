// Local-storage helpers that never throw: storage may be disabled, full or sandboxed.

type ErrorCallback = (error: unknown) => void;

function local(): Storage | null {
  return typeof localStorage === "undefined" ? null : localStorage;
}

export function readStoredJson<T = unknown>(key: string): T | null {
  try {
    const text = local()?.getItem(key);
    if (!text) return null;
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

export function writeStoredJson(key: string, value: unknown): void {
  try {
    local()?.setItem(key, JSON.stringify(value));
  } catch {
    // full or unavailable storage: nothing to do
  }
}

export function readStoredString(key: string, onError?: ErrorCallback): string | null {
  try {
    return local()?.getItem(key) ?? null;
  } catch (error) {
    onError?.(error);
    return null;
  }
}

export function writeStoredString(key: string, text: string, onError?: ErrorCallback): void {
  try {
    local()?.setItem(key, text);
  } catch (error) {
    onError?.(error);
  }
}

export function removeStoredKey(key: string, onError?: ErrorCallback): void {
  try {
    local()?.removeItem(key);
  } catch (error) {
    onError?.(error);
  }
}

const MAX_KEYS = 1000;
const MAX_SLOTS = 10_000;

/** Distinct keys that begin with prefix, at most `limit` (clamped to 0..1000). */
export function listStoredKeys(prefix = "", limit: number = MAX_KEYS): string[] {
  const wanted = Number.isFinite(limit) ? Math.min(MAX_KEYS, Math.max(0, Math.floor(limit))) : MAX_KEYS;
  const found = new Set<string>();
  try {
    const storage = local();
    if (!storage || wanted === 0) return [];
    const slots = Math.min(storage.length, MAX_SLOTS);
    for (let i = 0; i < slots && found.size < wanted; i += 1) {
      const key = storage.key(i);
      if (key !== null && key.startsWith(prefix)) found.add(key);
    }
    return [...found];
  } catch {
    return [];
  }
}

export function readJsonFrom<T>(storage: Storage | null | undefined, key: string, fallback: T): T {
  try {
    const text = storage?.getItem(key);
    if (text === null || text === undefined) return fallback;
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function writeJsonTo(storage: Storage | null | undefined, key: string, value: unknown): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // ignored like every other storage failure
  }
}
