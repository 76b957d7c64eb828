// Pinned sessions and read marks, kept in local storage. Local storage is shared by every feature
// of the page, so a deleted session's pin and read mark are dropped with it.
import { createSignal } from "solid-js";

const PINS_KEY = "zuvi_session_pins";
const READ_KEY = "zuvi_session_read";

const [version, setVersion] = createSignal(0);
const bump = () => setVersion((v) => v + 1);

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function readJson(key: string): unknown {
  try {
    return JSON.parse(storage()?.getItem(key) ?? "null");
  } catch {
    return null;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // A full or blocked storage loses the mark, never the list.
  }
}

function pins(): string[] {
  const value = readJson(PINS_KEY);
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];
}

function reads(): Record<string, number> {
  const value = readJson(READ_KEY);
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const marks: Record<string, number> = {};
  for (const [id, at] of Object.entries(value)) if (typeof at === "number" && Number.isFinite(at)) marks[id] = at;
  return marks;
}

export function isPinned(id: string): boolean {
  version();
  return pins().includes(id);
}

/** Pins or unpins; answers the new state. */
export function togglePin(id: string): boolean {
  const current = pins();
  const pinned = !current.includes(id);
  writeJson(PINS_KEY, pinned ? [...current, id] : current.filter((other) => other !== id));
  bump();
  return pinned;
}

export function markRead(id: string, at = Date.now()): void {
  writeJson(READ_KEY, { ...reads(), [id]: at });
  bump();
}

/** When the user last opened the session; 0 when never. */
export function readAt(id: string): number {
  version();
  return reads()[id] ?? 0;
}

/** Drops a deleted session's pin and read mark. */
export function forgetSession(id: string): void {
  const current = pins();
  if (current.includes(id)) writeJson(PINS_KEY, current.filter((other) => other !== id));
  const marks = reads();
  if (id in marks) {
    delete marks[id];
    writeJson(READ_KEY, marks);
  }
  bump();
}
