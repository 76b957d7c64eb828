// Storage reads and writes that never throw: storage may be disabled, full or sandboxed.

export function readStoredString(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStoredString(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // the preference still applies to this window
  }
}
