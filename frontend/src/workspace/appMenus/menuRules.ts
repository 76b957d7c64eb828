// The app pane's two menus as data: what is open, which tabs a "close …" entry concerns, how many
// rows the blank menu shows, and the texts an app's in-place update ends with.
import type { PaneTab } from "../appPane/paneTabs";

export type TabMenuAction =
  | "tip"
  | "ai-settings"
  | "manage-access"
  | "refresh"
  | "preview-mobile"
  | "update-deps"
  | "update"
  | "open-in-browser"
  | "popout"
  | "reveal-source"
  | "background"
  | "hibernate"
  | "close"
  | "close-left"
  | "close-right"
  | "close-others"
  | "disable"
  | "uninstall";

/** `ownerContext` tells one opening of the tab menu from the next, so an access answer for an
 * earlier opening is never taken for this one. */
export type MenuState =
  | { mode: "tab"; x: number; y: number; pluginId: string; ownerContext: number }
  | { mode: "blank"; x: number; y: number }
  | null;

/** The app ids of the right side's plugin tabs left of, right of and other than the app's tab. */
export function closeTargets(tabs: readonly PaneTab[], pluginId: string): { left: string[]; right: string[]; others: string[] } {
  const apps = tabs.filter((tab) => tab.kind === "plugin" && tab.pluginId).map((tab) => tab.pluginId!);
  const at = apps.indexOf(pluginId);
  if (at < 0) return { left: [], right: [], others: apps };
  return { left: apps.slice(0, at), right: apps.slice(at + 1), others: apps.filter((id) => id !== pluginId) };
}

export const BLANK_MENU_MAX_ROWS = 30;
/** Where the expanded blank menu moves so that its long list has room. */
export const EXPANDED_MENU_TOP = 32;

/** The rows the blank menu shows and how many the "更多 (<n>)" row hides (0: no such row). */
export function blankMenuRows<T>(candidates: readonly T[], expanded: boolean): { rows: readonly T[]; hidden: number } {
  if (expanded || candidates.length <= BLANK_MENU_MAX_ROWS) return { rows: candidates, hidden: 0 };
  const shown = BLANK_MENU_MAX_ROWS - 1;
  return { rows: candidates.slice(0, shown), hidden: candidates.length - shown };
}

export const UPDATE_FAILED = "更新失败，请稍后再试";
export const UPDATED_REOPEN_FAILED = "更新已完成，重新打开失败";
export const NOT_RECOVERED = "应用未能恢复";

/** The pane's text after an update whose app could not be brought back. */
export function updateFailureText(installMessage: string, installed: boolean, reopenMessage: string): string {
  return [installMessage, installed ? UPDATED_REOPEN_FAILED : NOT_RECOVERED, reopenMessage].filter((part) => part !== "").join("；");
}

/** The app's address as the system browser may get it: only an http or https URL. The system
 * opener also opens local files and other schemes, so nothing else is handed to it. */
export function browserSafeUrl(address: string): string | null {
  try {
    const url = new URL(address);
    return url.protocol === "http:" || url.protocol === "https:" ? url.toString() : null;
  } catch {
    return null;
  }
}

/** The author name the tipping dialog shows: the manifest author's trimmed name, else the app's. */
export function tipAuthorName(author: unknown, appName: string): string {
  const name = typeof author === "string" ? author : typeof author === "object" && author !== null ? (author as { name?: unknown }).name : undefined;
  return typeof name === "string" && name.trim() !== "" ? name.trim() : appName;
}

/** Whether a manifest declares AI providers. */
export function declaresProviders(providers: unknown): boolean {
  if (Array.isArray(providers)) return providers.length > 0;
  return typeof providers === "object" && providers !== null && Object.keys(providers).length > 0;
}
