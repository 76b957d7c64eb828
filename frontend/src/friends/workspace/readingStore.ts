// Where the user was reading in each conversation, per account, under "zuvi.friends.reading.v1:"
// + the UI scope: the newest 200 positions and the conversation open last (so a reload or a new
// mount reopens it at the same message). A stored value is outside input: read defensively.
// Parsed values of the last 8 scopes stay in memory, so scrolling never re-parses the storage.
import { writeStoredJson } from "../../foundation/bridge";
import { isConversationId, isPlainRecord } from "../protocol";
import { readBoundedJson } from "./boundedStorage";

export const READING_PREFIX = "zuvi.friends.reading.v1:";
export const READING_MAX_ENTRIES = 200;
export const READING_CACHE_SCOPES = 8;
const MAX_SCOPE_CHARS = 2_048;
const MAX_VALUE_CHARS = 131_072;
const MAX_KEY_CHARS = 200;
const MAX_OFFSET_PX = 100_000;
const ENTRY_FIELDS = ["atBottom", "key", "seq", "offset", "conversation", "updatedAt"];

/** A reading position: at the bottom, or the message `key` (sequence `seq`) `offset` px below the top. */
export interface ReadingPosition {
  atBottom: boolean;
  key: string;
  seq: number;
  offset: number;
}

export interface ReadingEntry extends ReadingPosition {
  conversation: string;
  updatedAt: number;
}

interface ReadingValue {
  version: 1;
  selected: string | null;
  entries: ReadingEntry[];
}

export const BOTTOM: Readonly<ReadingPosition> = Object.freeze({ atBottom: true, key: "", seq: 0, offset: 0 });

export function isReadingPosition(value: unknown): value is ReadingPosition {
  if (!isPlainRecord(value)) return false;
  const { atBottom, key, seq, offset } = value;
  if (typeof atBottom !== "boolean" || typeof key !== "string" || key.length > MAX_KEY_CHARS) return false;
  if (!Number.isSafeInteger(seq) || (seq as number) < 0) return false;
  if (typeof offset !== "number" || !Number.isFinite(offset) || Math.abs(offset) > MAX_OFFSET_PX) return false;
  return atBottom || (key !== "" && (seq as number) > 0);
}

function isEntry(value: unknown): value is ReadingEntry {
  if (!isReadingPosition(value)) return false;
  const record = value as unknown as Record<string, unknown>;
  const keys = Object.keys(record);
  if (keys.length !== ENTRY_FIELDS.length || !ENTRY_FIELDS.every((field) => Object.hasOwn(record, field))) return false;
  return isConversationId(record.conversation) && Number.isSafeInteger(record.updatedAt);
}

const emptyValue = (): ReadingValue => ({ version: 1, selected: null, entries: [] });

function parseValue(raw: unknown): ReadingValue {
  if (!isPlainRecord(raw) || raw.version !== 1) return emptyValue();
  const seen = new Set<string>();
  const entries: ReadingEntry[] = [];
  for (const entry of Array.isArray(raw.entries) ? raw.entries : []) {
    if (!isEntry(entry) || seen.has(entry.conversation)) continue;
    seen.add(entry.conversation);
    entries.push({ ...entry });
    if (entries.length === READING_MAX_ENTRIES) break;
  }
  return { version: 1, selected: isConversationId(raw.selected) ? raw.selected : null, entries };
}

const usable = (scope: string | null): scope is string => typeof scope === "string" && scope !== "" && scope.length <= MAX_SCOPE_CHARS;

function createReadingStore() {
  const cache = new Map<string, ReadingValue>();

  function load(scope: string): ReadingValue {
    const held = cache.get(scope);
    if (held) return held;
    const value = parseValue(readBoundedJson(READING_PREFIX + scope, MAX_VALUE_CHARS));
    cache.set(scope, value);
    while (cache.size > READING_CACHE_SCOPES) cache.delete(cache.keys().next().value!);
    return value;
  }

  function store(scope: string, value: ReadingValue): void {
    cache.set(scope, value);
    writeStoredJson(READING_PREFIX + scope, value);
  }

  return {
    /** The saved position in `conversation`, or null. */
    position(scope: string | null, conversation: string): ReadingPosition | null {
      if (!usable(scope)) return null;
      const entry = load(scope).entries.find((item) => item.conversation === conversation);
      return entry ? { atBottom: entry.atBottom, key: entry.key, seq: entry.seq, offset: entry.offset } : null;
    },
    /** Every kept entry, newest first. */
    entries(scope: string | null): ReadingEntry[] {
      return usable(scope) ? load(scope).entries.map((entry) => ({ ...entry })) : [];
    },
    /** The conversation open last, to reopen after a reload or account switch. */
    selected(scope: string | null): string | null {
      return usable(scope) ? load(scope).selected : null;
    },
    /** Saves a position first in the list, replacing the conversation's older one, and selects it. */
    save(scope: string | null, conversation: string, position: ReadingPosition, now = Date.now()): void {
      if (!usable(scope) || !isConversationId(conversation) || !isReadingPosition(position)) return;
      const entry: ReadingEntry = {
        atBottom: position.atBottom,
        key: position.key,
        seq: position.seq,
        offset: Math.round(position.offset * 100) / 100,
        conversation,
        updatedAt: Math.floor(now),
      };
      const rest = load(scope).entries.filter((item) => item.conversation !== conversation);
      store(scope, { version: 1, selected: conversation, entries: [entry, ...rest].slice(0, READING_MAX_ENTRIES) });
    },
    /** Remembers the open conversation (null: none) without touching the positions. */
    select(scope: string | null, conversation: string | null): void {
      if (!usable(scope) || (conversation !== null && !isConversationId(conversation))) return;
      const value = load(scope);
      if (value.selected !== conversation) store(scope, { ...value, selected: conversation });
    },
    /** The scopes held in memory, oldest first. */
    cachedScopes(): string[] {
      return [...cache.keys()];
    },
    /** Forgets the memory cache (the storage is read again). */
    forgetCache(): void {
      cache.clear();
    },
  };
}

export type FriendReadingStore = ReturnType<typeof createReadingStore>;

/** The page's one store of reading positions. */
export const friendReadingStore: FriendReadingStore = createReadingStore();
