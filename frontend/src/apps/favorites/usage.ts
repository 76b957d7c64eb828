// How often each app was opened (this device only), and the order in which closed apps are
// offered for reopening: favourites first, then what was installed last, then the rest.
import { readStoredJson, writeStoredJson } from "../../foundation/bridge/storage";
import type { InstalledApp } from "../api/installed";
import { favoriteIds } from "./favorites";
import { own } from "./operations";

export const USAGE_KEY = "zuvi_app_usage_count";
const RECENT_INSTALLS = 3;

export type UsageCounts = Record<string, number>;

export function readAppUsage(): UsageCounts {
  const stored = readStoredJson<unknown>(USAGE_KEY);
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return {};
  const counts: UsageCounts = {};
  for (const [id, count] of Object.entries(stored)) if (typeof count === "number" && Number.isFinite(count) && count > 0) counts[id] = count;
  return counts;
}

export function recordAppUsage(id: string): void {
  const counts = readAppUsage();
  counts[id] = (own(counts, id) ?? 0) + 1;
  writeStoredJson(USAGE_KEY, counts);
}

/** Whether the app has a window of its own to show. */
export const hasUserInterface = (app: InstalledApp): boolean => typeof app.manifest?.ui?.entry === "string" && app.manifest.ui.entry !== "";

const nameOf = (app: InstalledApp) => app.manifest.name || app.manifest.id;
const installedTime = (app: InstalledApp) => {
  const time = app.installedAt ? Date.parse(app.installedAt) : NaN;
  return Number.isFinite(time) ? time : -Infinity;
};

/** The reopen order with this device's usage counts and the window's favourites. */
export function reopenCandidates(apps: InstalledApp[]): InstalledApp[] {
  return orderReopenCandidates(apps, readAppUsage(), favoriteIds());
}

/** Closed apps with a user interface, in the order they are offered for reopening. */
export function orderReopenCandidates(apps: InstalledApp[], usage: UsageCounts, favoriteIds: Iterable<string>): InstalledApp[] {
  const favourites = new Set(favoriteIds);
  const count = (app: InstalledApp) => own(usage, app.manifest.id) ?? 0;
  const byUse = (a: InstalledApp, b: InstalledApp) =>
    count(b) - count(a) || nameOf(a).localeCompare(nameOf(b), undefined, { sensitivity: "base" });
  const closed = apps.filter((app) => hasUserInterface(app) && (app.status === "background" || app.status === "stopped"));
  const favoured = closed.filter((app) => favourites.has(app.manifest.id)).sort(byUse);
  const others = closed.filter((app) => !favourites.has(app.manifest.id));
  const recent = [...others]
    .sort((a, b) => installedTime(b) - installedTime(a) || (a.manifest.id < b.manifest.id ? -1 : a.manifest.id > b.manifest.id ? 1 : 0))
    .slice(0, RECENT_INSTALLS);
  const rest = others.filter((app) => !recent.includes(app)).sort(byUse);
  return [...favoured, ...recent, ...rest];
}
