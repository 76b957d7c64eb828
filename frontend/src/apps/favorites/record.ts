// The device record of one scope in local storage: this device's client id, its last sequence,
// the state as this device sees it and the operations the daemon has not acknowledged yet.
import { isValidPluginId } from "../../foundation/daemon";
import { emptyFavoritesState, own, replayCommands, validateFavoriteCommand, validFavoritesState, type FavoriteCommand, type FavoritesState } from "./operations";

export const RECORD_KEY_PREFIX = "zuvi:app-favorites:";
export const STORAGE_FULL = "无法保存收藏，请检查本机存储空间";

export interface DeviceRecord {
  clientId: string;
  sequence: number;
  state: FavoritesState;
  pending: FavoriteCommand[];
  imported: boolean;
}

/** The storage a record lives in; local storage in the app. */
export interface RecordStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function newClientId(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  return `desktop-${uuid ?? `${Date.now().toString(36)}${Math.random().toString(36).slice(2)}`}`;
}

export const freshRecord = (): DeviceRecord => ({ clientId: newClientId(), sequence: 0, state: emptyFavoritesState(), pending: [], imported: false });

/** A record as stored, or null when it breaks any rule (then it is ignored). */
export function validRecord(value: unknown): DeviceRecord | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  if (!isValidPluginId(raw.clientId) || !Number.isSafeInteger(raw.sequence) || (raw.sequence as number) < 0) return null;
  if (typeof raw.imported !== "boolean" || !Array.isArray(raw.pending)) return null;
  const state = validFavoritesState(raw.state);
  if (!state) return null;
  const pending: FavoriteCommand[] = [];
  for (const item of raw.pending) {
    let command: FavoriteCommand;
    try {
      command = validateFavoriteCommand(item);
    } catch {
      return null;
    }
    if (command.clientId !== raw.clientId || command.sequence > (raw.sequence as number)) return null;
    pending.push(command);
  }
  return { clientId: raw.clientId, sequence: raw.sequence as number, state, pending, imported: raw.imported };
}

export function readRecord(storage: RecordStorage, key: string): DeviceRecord | null {
  try {
    const text = storage.getItem(key);
    return text ? validRecord(JSON.parse(text)) : null;
  } catch {
    return null;
  }
}

/** Stores the record and reads it back: storage that is full or refuses writes fails here. */
export function writeRecord(storage: RecordStorage, key: string, record: DeviceRecord): void {
  const text = JSON.stringify(record);
  let back: string | null = null;
  try {
    storage.setItem(key, text);
    back = storage.getItem(key);
  } catch {
    back = null;
  }
  if (back !== text) throw new Error(STORAGE_FULL);
}

const sameOperation = (a: FavoriteCommand, b: FavoriteCommand) => JSON.stringify(a.operation) === JSON.stringify(b.operation);

/**
 * Folds this window's record into the stored one another window may have written since. Windows
 * on one scope share the client id, so an operation of ours that the stored record numbers
 * differently, or that holds a number the other window used for another operation, gets a new
 * number after every number in use; without this the daemon would keep only one of the two.
 * An operation numbered at or below the stored sequence but no longer pending there was
 * acknowledged by the daemon already.
 */
export function mergeRecords(mine: DeviceRecord, stored: DeviceRecord | null): DeviceRecord {
  if (!stored) return mine;
  const sameClient = mine.clientId === stored.clientId;
  const kept: FavoriteCommand[] = [];
  const renumber: FavoriteCommand[] = [];
  for (const command of mine.pending) {
    if (!sameClient) {
      renumber.push(command);
      continue;
    }
    const twin = stored.pending.find((other) => other.sequence === command.sequence);
    if (twin) {
      if (!sameOperation(twin, command)) renumber.push(command);
    } else if (command.sequence > stored.sequence) kept.push(command);
  }
  if (kept.length === 0 && renumber.length === 0 && (!sameClient || mine.sequence <= stored.sequence)) {
    return mine.imported && !stored.imported ? { ...stored, imported: true } : stored;
  }
  let sequence = Math.max(stored.sequence, own(stored.state.clients, stored.clientId) ?? 0, ...kept.map((command) => command.sequence));
  if (sameClient) sequence = Math.max(sequence, mine.sequence);
  const moved = renumber.map((command) => ({ clientId: stored.clientId, sequence: (sequence += 1), operation: command.operation }));
  const pending = [...stored.pending, ...kept, ...moved].sort((a, b) => a.sequence - b.sequence);
  return {
    clientId: stored.clientId,
    sequence,
    state: replayCommands(stored.state, pending),
    pending,
    imported: stored.imported || mine.imported,
  };
}
