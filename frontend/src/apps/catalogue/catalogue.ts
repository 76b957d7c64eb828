// The window's one catalogue of apps: every app installed here or seen in the marketplace, kept
// in local storage so favourites, mentions and links can name apps while the marketplace is out
// of reach. Private apps are held in memory only: what is stored may be read by anyone on this
// computer, and the account's `owned` flag must never outlive the account that saw it.
import { createSignal } from "solid-js";
import { readStoredJson, writeStoredJson } from "../../foundation/bridge/storage";
import { isValidPluginId } from "../../foundation/daemon";
import { listPluginsOrThrow, type AppStatus, type InstalledApp } from "../api/installed";
import { fetchMarketApp, searchMarket, type MarketItem } from "../api/market";

export const CATALOGUE_KEY = "zuvi:app-catalog";
export const FILL_GROUP = 4;
export const NO_APP_INFO = "暂未取得应用信息";

export interface CatalogueEntry extends MarketItem {
  installed: boolean;
  status?: AppStatus;
  coverUrl?: string | null;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const isPrivate = (entry: { visibility?: unknown }) => entry.visibility === "private";

/** The stored list, keeping only entries with a text id and name that are not private. */
export function readStoredCatalogue(): CatalogueEntry[] {
  const stored = readStoredJson<unknown>(CATALOGUE_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (entry): entry is CatalogueEntry => isObject(entry) && typeof entry.id === "string" && typeof entry.name === "string" && !isPrivate(entry),
  );
}

/** What may be stored: no private entry, no `owned`. */
export function storableCatalogue(entries: readonly CatalogueEntry[]): CatalogueEntry[] {
  return entries.filter((entry) => !isPrivate(entry)).map(({ owned: _owned, ...rest }) => rest as CatalogueEntry);
}

export function placeholderEntry(id: string): CatalogueEntry {
  return { id, name: id, version: "", description: NO_APP_INFO, installed: false };
}

/** The visibility an installed record declares (on the record, else on its manifest). */
function installedVisibility(app: InstalledApp): "public" | "private" | undefined {
  const value = app.visibility ?? app.manifest?.visibility;
  return value === "public" || value === "private" ? value : undefined;
}

function entryOfInstalled(app: InstalledApp): CatalogueEntry {
  const manifest = app.manifest;
  return {
    visibility: installedVisibility(app),
    id: manifest.id,
    name: manifest.name || manifest.id,
    version: manifest.version ?? "",
    type: manifest.type || "local-app",
    description: manifest.description ?? "",
    author: manifest.author ?? "",
    tags: [],
    downloads: 0,
    rating: typeof app.rating === "number" ? app.rating : 0,
    stage: "release",
    installed: true,
    localVersion: manifest.version ?? "",
    status: app.status,
    coverUrl: null,
  };
}

/** The catalogue after a refresh: the current public entries, replaced by the market's answers,
 * with the installed apps merged in (private when either side says so) and marked. */
export function mergeCatalogue(current: readonly CatalogueEntry[], market: readonly MarketItem[], installed: readonly InstalledApp[]): CatalogueEntry[] {
  const byId = new Map<string, CatalogueEntry>();
  for (const entry of current) if (!isPrivate(entry)) byId.set(entry.id, entry);
  for (const item of market) byId.set(item.id, { ...item, installed: false });
  const installedIds = new Set<string>();
  for (const app of installed) {
    const id = app?.manifest?.id;
    if (typeof id !== "string" || !id) continue;
    installedIds.add(id);
    const entry = byId.get(id);
    if (!entry) {
      byId.set(id, entryOfInstalled(app));
      continue;
    }
    const visibility = isPrivate(entry) || installedVisibility(app) === "private" ? "private" : (entry.visibility ?? installedVisibility(app));
    byId.set(id, { ...entry, ...(visibility ? { visibility } : {}), status: app.status });
  }
  return [...byId.values()].map((entry) => ({ ...entry, installed: installedIds.has(entry.id) }));
}

const [entries, setEntries] = createSignal<CatalogueEntry[]>(readStoredCatalogue());
const [installedRecords, setInstalledRecords] = createSignal<InstalledApp[]>([]);

/** Reactive: the catalogue's entries. */
export const appCatalog = entries;
/** Reactive: the installed app records of the last refresh. */
export const installedApps = installedRecords;

function adopt(next: CatalogueEntry[]): CatalogueEntry[] {
  setEntries(next);
  writeStoredJson(CATALOGUE_KEY, storableCatalogue(next));
  return next;
}

async function refresh(query: string): Promise<CatalogueEntry[]> {
  const [installed, market] = await Promise.allSettled([listPluginsOrThrow(), searchMarket(query)]);
  if (installed.status === "rejected") throw installed.reason;
  setInstalledRecords(installed.value);
  // An unreachable marketplace still leaves the installed apps listed and marked; the failure
  // is reported after that.
  const merged = adopt(mergeCatalogue(entries(), market.status === "fulfilled" ? market.value : [], installed.value));
  if (market.status === "rejected") throw market.reason;
  return merged;
}

let sharedRefresh: Promise<CatalogueEntry[]> | null = null;

/** Refreshes and answers the catalogue; callers without a query while one runs share it. */
export function refreshAppCatalog(query = ""): Promise<CatalogueEntry[]> {
  if (query) return refresh(query);
  sharedRefresh ??= refresh("").finally(() => {
    sharedRefresh = null;
  });
  return sharedRefresh;
}

/** Fetches the market details of the ids the catalogue lacks, four at a time; failures are
 * left out (the panel shows a placeholder for them). */
export async function fillAppCatalog(ids: readonly string[]): Promise<void> {
  const known = new Set(entries().map((entry) => entry.id));
  const missing = [...new Set(ids)].filter((id) => isValidPluginId(id) && !known.has(id));
  for (let start = 0; start < missing.length; start += FILL_GROUP) {
    const answers = await Promise.allSettled(missing.slice(start, start + FILL_GROUP).map((id) => fetchMarketApp(id)));
    const found = answers.flatMap((answer) => (answer.status === "fulfilled" ? [answer.value] : []));
    if (found.length === 0) continue;
    const installedIds = new Set(installedRecords().map((app) => app.manifest?.id));
    const byId = new Map(entries().map((entry) => [entry.id, entry]));
    for (const item of found) byId.set(item.id, { ...item, installed: installedIds.has(item.id) });
    adopt([...byId.values()]);
  }
}

/** The entry of an id, or the placeholder. */
export function catalogueEntry(id: string): CatalogueEntry {
  return entries().find((entry) => entry.id === id) ?? placeholderEntry(id);
}

export const installedRecord = (id: string): InstalledApp | undefined => installedRecords().find((app) => app.manifest?.id === id);

/** Starts again from what is stored; for tests. */
export function resetAppCatalogForTests(): void {
  sharedRefresh = null;
  setInstalledRecords([]);
  setEntries(readStoredCatalogue());
}
