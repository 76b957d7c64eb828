// The workspace's remembered choices per account: pins, hidden sessions and the side panel mode,
// under "zuvi.friends.ui.v1:" + the UI scope. Read defensively: a stored value is outside input.
import { accountApiBaseUrl, writeStoredJson } from "../../foundation/bridge";
import { ownerSubjectKey } from "../../foundation/engine/owner";
import { isPlainRecord } from "../protocol";
import { readBoundedJson } from "./boundedStorage";

export const PREFERENCES_PREFIX = "zuvi.friends.ui.v1:";
const MAX_VALUE_CHARS = 65_536;
const MAX_KEY_CHARS = 240;
const MAX_ENTRIES = 400;

export interface FriendPreferences {
  pinnedConversations: Record<string, true>;
  pinnedSessions: Record<string, true>;
  hiddenSessions: Record<string, true>;
  rightPanelMode: "collapsed" | "pinned";
}

export const emptyPreferences = (): FriendPreferences => ({ pinnedConversations: {}, pinnedSessions: {}, hiddenSessions: {}, rightPanelMode: "collapsed" });

/** The UI scope: [account service base URL, owner key] as JSON, or null when signed out. */
export function friendUiScope(): string | null {
  const owner = ownerSubjectKey();
  return owner ? JSON.stringify([accountApiBaseUrl(), owner]) : null;
}

function flagMap(value: unknown): Record<string, true> {
  const out: Record<string, true> = {};
  if (!isPlainRecord(value)) return out;
  let count = 0;
  for (const [key, flag] of Object.entries(value)) {
    if (count >= MAX_ENTRIES) break;
    if (flag !== true || key.length > MAX_KEY_CHARS) continue;
    out[key] = true;
    count += 1;
  }
  return out;
}

export function parsePreferences(value: unknown): FriendPreferences {
  if (!isPlainRecord(value)) return emptyPreferences();
  return {
    pinnedConversations: flagMap(value.pinnedConversations),
    pinnedSessions: flagMap(value.pinnedSessions),
    hiddenSessions: flagMap(value.hiddenSessions),
    rightPanelMode: value.rightPanelMode === "pinned" ? "pinned" : "collapsed",
  };
}

export function readPreferences(scope: string | null): FriendPreferences {
  if (!scope) return emptyPreferences();
  return parsePreferences(readBoundedJson(PREFERENCES_PREFIX + scope, MAX_VALUE_CHARS));
}

export function writePreferences(scope: string | null, preferences: FriendPreferences): void {
  if (scope) writeStoredJson(PREFERENCES_PREFIX + scope, preferences);
}
