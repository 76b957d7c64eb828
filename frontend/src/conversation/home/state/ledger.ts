// The per-account activity ledger in local storage: journey progress, read marks, consumed and
// acknowledged attention items and download baselines. Reading never fails; several windows
// share it and merge without losing a click or a consumption.
import { JOURNEY_IDS, JOURNEY_VERSION, LASTING_JOURNEYS } from "./journeyCatalog";

export const LEDGER_PREFIX = "zuvi:home-activity:v1:";
const MAP_LIMIT = 500;

export type GuideChoice = "master" | "understand";

export interface HomeActivityLedger {
  v: 1;
  journeyVersion: number;
  guideChoice: GuideChoice;
  clickedIds: string[];
  cursor: number;
  readSessions: Record<string, number>;
  consumed: Record<string, number>;
  acknowledged: Record<string, string>;
  opened: Record<string, string>;
  downloads: Record<string, number>;
}

export const ledgerKey = (scope: string) => LEDGER_PREFIX + encodeURIComponent(scope);
export const clickedMarkerKey = (key: string, journeyId: string) => `${key}:journey:${JOURNEY_VERSION}:clicked:${journeyId}`;
export const legacyClickedMarkerKey = (key: string, journeyId: string) => `${key}:clicked:${journeyId}`;
export const consumedMarkerKey = (key: string, consumptionKey: string) => `${key}:consumed:${encodeURIComponent(consumptionKey)}`;

export function emptyLedger(): HomeActivityLedger {
  return {
    v: 1,
    journeyVersion: JOURNEY_VERSION,
    guideChoice: "master",
    clickedIds: [],
    cursor: 0,
    readSessions: {},
    consumed: {},
    acknowledged: {},
    opened: {},
    downloads: {},
  };
}

const isObject = (value: unknown): value is Record<string, unknown> => Boolean(value) && typeof value === "object" && !Array.isArray(value);
const isTime = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value >= 0;
const isText = (value: unknown): value is string => typeof value === "string";

function keepLast<T>(value: unknown, valid: (entry: unknown) => entry is T): Record<string, T> {
  if (!isObject(value)) return {};
  const entries = Object.entries(value).filter((entry): entry is [string, T] => valid(entry[1]));
  return Object.fromEntries(entries.slice(-MAP_LIMIT));
}

/** The ledger a stored text holds; anything unreadable gives the empty ledger. */
export function parseLedger(text: string | null): HomeActivityLedger {
  if (!text) return emptyLedger();
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return emptyLedger();
  }
  if (!isObject(raw) || raw.v !== 1) return emptyLedger();
  const currentVersion = raw.journeyVersion === JOURNEY_VERSION;
  const clicked = Array.isArray(raw.clickedIds) ? raw.clickedIds : [];
  const clickedIds = [...new Set(clicked.filter((id): id is string => isText(id) && (JOURNEY_IDS as readonly string[]).includes(id)))].filter(
    (id) => currentVersion || LASTING_JOURNEYS.includes(id),
  );
  const cursor = isTime(raw.cursor) ? Math.floor(raw.cursor) % JOURNEY_IDS.length : 0;
  return {
    v: 1,
    journeyVersion: typeof raw.journeyVersion === "number" ? raw.journeyVersion : 0,
    guideChoice: raw.guideChoice === "understand" ? "understand" : "master",
    clickedIds,
    cursor,
    readSessions: keepLast(raw.readSessions, isTime),
    consumed: keepLast(raw.consumed, isTime),
    acknowledged: keepLast(raw.acknowledged, isText),
    opened: keepLast(raw.opened, isText),
    downloads: keepLast(raw.downloads, isTime),
  };
}

/** The ledger as it is stored (always the current journey version). */
export function serializeLedger(ledger: HomeActivityLedger): string {
  return JSON.stringify({ ...ledger, v: 1, journeyVersion: JOURNEY_VERSION });
}

/** Adds the marker keys beside a ledger (clicks and consumptions other windows wrote). */
export function withMarkers(ledger: HomeActivityLedger, key: string, markerKeys: readonly string[], read: (key: string) => string | null): HomeActivityLedger {
  const clicked = new Set(ledger.clickedIds);
  const consumed = { ...ledger.consumed };
  for (const marker of markerKeys) {
    if (read(marker) !== "1") continue;
    for (const id of JOURNEY_IDS) {
      if (marker === clickedMarkerKey(key, id)) clicked.add(id);
      else if (marker === legacyClickedMarkerKey(key, id) && LASTING_JOURNEYS.includes(id)) clicked.add(id);
    }
    const consumedPrefix = `${key}:consumed:`;
    if (marker.startsWith(consumedPrefix)) {
      try {
        const consumptionKey = decodeURIComponent(marker.slice(consumedPrefix.length));
        if (!(consumptionKey in consumed)) consumed[consumptionKey] = 0;
      } catch {
        // a marker that is not ours
      }
    }
  }
  return { ...ledger, clickedIds: JOURNEY_IDS.filter((id) => clicked.has(id)), consumed: capMap(consumed) };
}

function capMap<T>(map: Record<string, T>): Record<string, T> {
  const entries = Object.entries(map);
  return entries.length <= MAP_LIMIT ? map : Object.fromEntries(entries.slice(-MAP_LIMIT));
}

function maxTimes(a: Record<string, number>, b: Record<string, number>): Record<string, number> {
  const out = { ...a };
  for (const [key, value] of Object.entries(b)) out[key] = Math.max(out[key] ?? 0, value);
  return capMap(out);
}

function whereMissing(a: Record<string, string>, b: Record<string, string>): Record<string, string> {
  const out = { ...a };
  for (const [key, value] of Object.entries(b)) if (!(key in out)) out[key] = value;
  return capMap(out);
}

/** Joins two ledgers: clicks and consumptions joined, times and baselines the larger,
 * acknowledgements and opened marks taken where missing, "understand" when either has it.
 * The cursor is the first ledger's. With `choiceFromOther` (the other is what another window
 * just stored) its guide choice is taken as the newer one. */
export function mergeLedgers(base: HomeActivityLedger, other: HomeActivityLedger, choiceFromOther = false): HomeActivityLedger {
  const clicked = new Set([...base.clickedIds, ...other.clickedIds]);
  const eitherUnderstands = base.guideChoice === "understand" || other.guideChoice === "understand";
  return {
    ...base,
    guideChoice: choiceFromOther ? other.guideChoice : eitherUnderstands ? "understand" : "master",
    clickedIds: JOURNEY_IDS.filter((id) => clicked.has(id)),
    readSessions: maxTimes(base.readSessions, other.readSessions),
    consumed: maxTimes(base.consumed, other.consumed),
    acknowledged: whereMissing(base.acknowledged, other.acknowledged),
    opened: whereMissing(base.opened, other.opened),
    downloads: maxTimes(base.downloads, other.downloads),
  };
}
