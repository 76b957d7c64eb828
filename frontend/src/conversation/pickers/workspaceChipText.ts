// What the workspace chip shows of a path at each fit level, and the rows of its recents list.
import type { WindowPlatform } from "../../foundation/chrome/platform";
import { workspacePathKey } from "../workspacePaths";

export const RECENT_ROWS_LIMIT = 8;
/** Fit levels 0…3: the tail of two segments, then the last segment; levels 0 and 1 carry the icon. */
export const CHIP_LEVELS = [0, 1, 2, 3] as const;
export const chipShowsIcon = (level: number) => level <= 1;

/** The path as the chip writes it at a fit level ("—" for no path). */
export function workspaceChipText(path: string, level: number, platform: WindowPlatform): string {
  if (!path) return "—";
  const segments = path.replace(/[\\/]+$/, "").split(/[\\/]+/).filter(Boolean);
  let shown = path;
  if (level <= 0) {
    if (segments.length > 2) shown = segments.slice(-2).join("/");
  } else if (segments.length > 0) {
    shown = segments[segments.length - 1]!;
  }
  return platform === "windows" ? shown.replace(/\//g, "\\") : shown.replace(/\\/g, "/");
}

export interface RecentRow {
  path: string;
  isCurrent: boolean;
}

/** The current workspace first, then the other recents in order, at most eight. */
export function recentWorkspaceRows(current: string | null, recents: readonly string[], platform?: string): RecentRow[] {
  if (!current) return recents.slice(0, RECENT_ROWS_LIMIT).map((path) => ({ path, isCurrent: false }));
  const key = workspacePathKey(current, platform);
  const others = recents.filter((path) => workspacePathKey(path, platform) !== key).map((path) => ({ path, isCurrent: false }));
  return [{ path: current, isCurrent: true }, ...others].slice(0, RECENT_ROWS_LIMIT);
}
