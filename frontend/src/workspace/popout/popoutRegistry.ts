// Which app tabs live in which popout window, kept by the main window in local storage so the
// windows come back at the next start. The operations are pure over the registry value; the
// store below reads, normalises and writes it and bumps a signal so readers recompute.
import { createSignal } from "solid-js";

export const POPOUT_REGISTRY_KEY = "zuvi_popout_registry";
export const POPOUT_LABEL_PREFIX = "popout:";

export interface PopoutRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PopoutWindowEntry {
  label: string;
  tabIds: string[];
  activeTabId: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
}

export interface PopoutRegistryValue {
  version: 2;
  windows: PopoutWindowEntry[];
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
const isLabel = (value: unknown): value is string => typeof value === "string" && value.startsWith(POPOUT_LABEL_PREFIX);

function withGeometry(entry: PopoutWindowEntry, source: Record<string, unknown> | Partial<PopoutRect>): PopoutWindowEntry {
  const next = { ...entry };
  for (const key of ["x", "y", "width", "height"] as const) {
    const value = finite((source as Record<string, unknown>)[key]);
    if (value !== undefined) next[key] = value;
  }
  return next;
}

function readWindow(value: unknown): PopoutWindowEntry | null {
  if (!isObject(value) || !isLabel(value.label) || !Array.isArray(value.tabIds)) return null;
  const tabIds = value.tabIds.filter((id): id is string => typeof id === "string" && id !== "");
  if (tabIds.length === 0) return null;
  const activeTabId = typeof value.activeTabId === "string" && tabIds.includes(value.activeTabId) ? value.activeTabId : tabIds[0]!;
  return withGeometry({ label: value.label, tabIds, activeTabId }, value);
}

/** The older form: a list of {tabId, label, x, y, width, height}, one window per entry. */
function readLegacyEntry(value: unknown): PopoutWindowEntry | null {
  if (!isObject(value) || !isLabel(value.label) || typeof value.tabId !== "string" || value.tabId === "") return null;
  return withGeometry({ label: value.label, tabIds: [value.tabId], activeTabId: value.tabId }, value);
}

/** Drops windows without tabs, a tab id already held by an earlier window, and a second window
 * of one label; the active tab stays a member. */
export function normalizeRegistry(windows: readonly PopoutWindowEntry[]): PopoutRegistryValue {
  const seenTabs = new Set<string>();
  const seenLabels = new Set<string>();
  const kept: PopoutWindowEntry[] = [];
  for (const entry of windows) {
    if (seenLabels.has(entry.label)) continue;
    const tabIds = entry.tabIds.filter((id) => {
      if (seenTabs.has(id)) return false;
      seenTabs.add(id);
      return true;
    });
    if (tabIds.length === 0) continue;
    seenLabels.add(entry.label);
    kept.push({ ...entry, tabIds, activeTabId: tabIds.includes(entry.activeTabId) ? entry.activeTabId : tabIds[0]! });
  }
  return { version: 2, windows: kept };
}

/** The stored text (either form) as a registry; anything unreadable is an empty one. */
export function parseRegistry(text: string | null): PopoutRegistryValue {
  if (text === null) return { version: 2, windows: [] };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { version: 2, windows: [] };
  }
  if (Array.isArray(parsed)) return normalizeRegistry(parsed.map(readLegacyEntry).filter((entry) => entry !== null));
  if (isObject(parsed) && Array.isArray(parsed.windows)) {
    return normalizeRegistry(parsed.windows.map(readWindow).filter((entry) => entry !== null));
  }
  return { version: 2, windows: [] };
}

/** Takes the tab out of every window; a window's active tab that left becomes the tab now at its
 * index, else the last one. Answers the labels left without tabs (still listed here). */
export function withoutTab(windows: readonly PopoutWindowEntry[], tabId: string): { windows: PopoutWindowEntry[]; emptied: string[] } {
  const emptied: string[] = [];
  const next = windows.map((entry) => {
    const index = entry.tabIds.indexOf(tabId);
    if (index < 0) return entry;
    const tabIds = entry.tabIds.filter((id) => id !== tabId);
    if (tabIds.length === 0) emptied.push(entry.label);
    const activeTabId = entry.activeTabId !== tabId ? entry.activeTabId : (tabIds[index] ?? tabIds[tabIds.length - 1] ?? "");
    return { ...entry, tabIds, activeTabId };
  });
  return { windows: next, emptied };
}

/** The tab in window `label` (created with `rect` when missing) at `index` (clamped; null: the
 * end), taken from every other place, and active there. */
export function withTabAssigned(
  windows: readonly PopoutWindowEntry[],
  tabId: string,
  label: string,
  index: number | null,
  rect?: Partial<PopoutRect>,
): PopoutWindowEntry[] {
  const { windows: rest } = withoutTab(windows, tabId);
  const existing = rest.find((entry) => entry.label === label);
  const target = existing ?? withGeometry({ label, tabIds: [], activeTabId: tabId }, rect ?? {});
  const tabIds = target.tabIds.slice();
  const at = index === null ? tabIds.length : Math.max(0, Math.min(tabIds.length, Math.round(index)));
  tabIds.splice(at, 0, tabId);
  const placed = { ...target, tabIds, activeTabId: tabId };
  return existing ? rest.map((entry) => (entry.label === label ? placed : entry)) : [...rest, placed];
}

export interface PopoutStorage {
  read(key: string): string | null;
  write(key: string, text: string): void;
}

/** The registry over a storage. Every write is normalised; `version` changes with each write (and
 * with `touch`, for a write another window made). */
export function createPopoutRegistry(storage: PopoutStorage) {
  const [version, setVersion] = createSignal(0);
  const read = (): PopoutWindowEntry[] => parseRegistry(storage.read(POPOUT_REGISTRY_KEY)).windows;
  const write = (windows: readonly PopoutWindowEntry[]): void => {
    storage.write(POPOUT_REGISTRY_KEY, JSON.stringify(normalizeRegistry(windows)));
    setVersion((n) => n + 1);
  };

  return {
    version,
    touch: () => setVersion((n) => n + 1),
    list(): PopoutWindowEntry[] {
      version();
      return read();
    },
    window: (label: string) => read().find((entry) => entry.label === label),
    windowOfTab: (tabId: string) => read().find((entry) => entry.tabIds.includes(tabId)),
    upsert(entry: PopoutWindowEntry): void {
      const all = read();
      write(all.some((other) => other.label === entry.label) ? all.map((other) => (other.label === entry.label ? entry : other)) : [...all, entry]);
    },
    assignTab(tabId: string, label: string, index: number | null, rect?: Partial<PopoutRect>): void {
      write(withTabAssigned(read(), tabId, label, index, rect));
    },
    /** Answers the labels left without tabs (they are gone from the registry). */
    removeTab(tabId: string): string[] {
      const { windows, emptied } = withoutTab(read(), tabId);
      write(windows);
      return emptied;
    },
    setActiveTab(label: string, tabId: string): void {
      const all = read();
      if (!all.some((entry) => entry.label === label && entry.tabIds.includes(tabId))) return;
      write(all.map((entry) => (entry.label === label ? { ...entry, activeTabId: tabId } : entry)));
    },
    mergeGeometry(label: string, rect: Partial<PopoutRect>): void {
      const all = read();
      if (!all.some((entry) => entry.label === label)) return;
      write(all.map((entry) => (entry.label === label ? withGeometry(entry, rect) : entry)));
    },
    removeWindow(label: string): void {
      write(read().filter((entry) => entry.label !== label));
    },
  };
}

export type PopoutRegistry = ReturnType<typeof createPopoutRegistry>;
