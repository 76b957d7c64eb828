// Debug and info lines of the sign-in code, off unless local storage "zuvi:debugLogs" held "1"
// when the page loaded.
import { readStoredString } from "../bridge";

export const DEBUG_LOGS_KEY = "zuvi:debugLogs";
const enabled = readStoredString(DEBUG_LOGS_KEY) === "1";
const onceKeys = new Set<string>();

export function authDebug(...args: unknown[]): void {
  if (enabled) console.debug(...args);
}

export function authInfo(...args: unknown[]): void {
  if (enabled) console.info(...args);
}

/** Like `authDebug`, but only the first time for its key. */
export function debugOnce(key: string, ...args: unknown[]): void {
  if (!enabled || onceKeys.has(key)) return;
  onceKeys.add(key);
  console.debug(...args);
}
