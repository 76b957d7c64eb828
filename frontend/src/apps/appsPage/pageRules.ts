// The apps page's pure rules: its tabs, the lists each tab shows, and the small texts of a card
// and a detail view. Kept free of the DOM so the page's orderings and numbers can be checked alone.
import { isValidPluginId } from "../../foundation/daemon";
import type { InstalledApp } from "../api/installed";
import type { MarketItem } from "../api/market";
import { mergeCatalogue, type CatalogueEntry } from "../catalogue/catalogue";
import { compareVersions } from "../updates/versionOrder";

export const APPS_TABS = ["leaderboard", "all", "mine", "published"] as const;
export type AppsTab = (typeof APPS_TABS)[number];
export const TAB_GLYPHS: Record<AppsTab, string> = { leaderboard: "↗", all: "✦", mine: "◈", published: "⬆" };

/** The tab a route's text names: "fresh" is the old name of "all"; anything unknown is the default. */
export function tabOf(text: string | undefined): AppsTab {
  if (text === "fresh") return "all";
  return (APPS_TABS as readonly string[]).includes(text ?? "") ? (text as AppsTab) : "leaderboard";
}

export type AppsView = { kind: "grid" } | { kind: "detail"; id: string } | { kind: "edit"; id: string } | { kind: "earnings" };

/** The view a route query asks for: a valid app id opens its details, anything else the grid. */
export function viewOfQuery(appId: string | null | undefined): AppsView {
  return isValidPluginId(appId) ? { kind: "detail", id: appId } : { kind: "grid" };
}

export const SORT_OPTIONS = [
  ["published_at_desc", "apps.all.sort.publishedAtDesc"],
  ["published_at_asc", "apps.all.sort.publishedAtAsc"],
  ["downloads_desc", "apps.all.sort.downloadsDesc"],
  ["downloads_asc", "apps.all.sort.downloadsAsc"],
  ["rating_desc", "apps.all.sort.ratingDesc"],
  ["rating_asc", "apps.all.sort.ratingAsc"],
  ["name_asc", "apps.all.sort.nameAsc"],
  ["name_desc", "apps.all.sort.nameDesc"],
] as const;
export type SortValue = (typeof SORT_OPTIONS)[number][0];
export const DEFAULT_SORT: SortValue = "published_at_desc";

const byName = new Intl.Collator(undefined, { sensitivity: "base" });
const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The leaderboard, or when it is empty the market ordered by rating, downloads, then name. */
export function leaderboardList(leaderboard: readonly MarketItem[], market: readonly MarketItem[]): MarketItem[] {
  if (leaderboard.length > 0) return [...leaderboard];
  return [...market].sort((a, b) => num(b.rating) - num(a.rating) || num(b.downloads) - num(a.downloads) || byName.compare(a.name, b.name));
}

export const leaderboardDownloads = (items: readonly MarketItem[]) => items.reduce((sum, item) => sum + num(item.downloads_7d), 0);

const STAGE_RANK: Record<string, number> = { release: 0, beta: 1, dev: 2 };
const stageRank = (stage: unknown) => (typeof stage === "string" && Object.hasOwn(STAGE_RANK, stage) ? (STAGE_RANK[stage] ?? 3) : 3);

/** One item per id, in the order ids first appear: the most released stage, then the newer version. */
export function allList(items: readonly MarketItem[]): MarketItem[] {
  const chosen = new Map<string, MarketItem>();
  for (const item of items) {
    const known = chosen.get(item.id);
    if (!known) {
      chosen.set(item.id, item);
      continue;
    }
    const rank = stageRank(item.stage) - stageRank(known.stage);
    if (rank < 0 || (rank === 0 && compareVersions(String(item.version ?? ""), String(known.version ?? "")) > 0)) chosen.set(item.id, item);
  }
  return [...chosen.values()];
}

/** Every installed app, merged with its market item. */
export function mineList(installed: readonly InstalledApp[], market: readonly MarketItem[]): CatalogueEntry[] {
  const ids = new Set(installed.map((app) => app?.manifest?.id));
  return mergeCatalogue([], market, installed).filter((entry) => ids.has(entry.id));
}

export const publishedList = (items: readonly MarketItem[]) => items.filter((item) => item.owned !== false);

/** Downloads as a short count: 999, 1.2k, 1.5万 (a trailing ".0" dropped). */
export function formatDownloads(value: unknown): string {
  const count = Math.max(0, Math.floor(num(value)));
  const short = (n: number) => n.toFixed(1).replace(/\.0$/, "");
  if (count < 1000) return String(count);
  if (count < 10_000) return `${short(count / 1000)}k`;
  return `${short(count / 10_000)}万`;
}

/** How many of three marks a semantic score earns. */
export function semanticMarks(score: unknown): number {
  const value = num(score);
  if (value <= 0) return 0;
  return value >= 0.7 ? 3 : value >= 0.4 ? 2 : 1;
}

export function developerName(item: Record<string, unknown>): string {
  for (const value of [item.developer_name, item.developerName, item.author]) if (typeof value === "string" && value.trim()) return value;
  return "未知开发者";
}

export const iconLetter = (name: unknown) => (typeof name === "string" && name.trim() ? name.trim().charAt(0).toUpperCase() : "?");

export function stageBadgeKey(stage: unknown): string {
  if (stage === "release") return "apps.status.stable";
  return stage === "beta" || stage === "dev" ? "apps.status.beta" : "apps.status.review";
}

const UNPUBLISH_TEXTS: Record<string, string> = {
  CLOUD_CLEANUP_BLOCKED: "云端资源需要管理员确认后清理，请到管理后台的清理确认列表处理。",
  CLOUD_CLEANUP_REQUIRED: "该应用包含云端资源，请确认清理后再下架。",
  CLOUD_CLEANUP_FAILED: "云端资源清理失败，请稍后重试或联系管理员处理。",
};

/** What a failed unpublish tells: its message, else the text of its code, else the code itself. */
export function unpublishFailureText(outcome: { message?: string; error?: string }): string {
  if (outcome.message) return outcome.message;
  if (!outcome.error) return "下架失败";
  return (Object.hasOwn(UNPUBLISH_TEXTS, outcome.error) ? UNPUBLISH_TEXTS[outcome.error] : undefined) ?? outcome.error;
}

export type ChangelogLine = { kind: "heading" | "item" | "paragraph"; text: string };

export function parseChangelog(text: unknown): ChangelogLine[] {
  if (typeof text !== "string") return [];
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "")
    .map((line): ChangelogLine => {
      const heading = /^#{1,6}\s+(.*)$/.exec(line);
      if (heading) return { kind: "heading", text: heading[1] ?? "" };
      const item = /^[-*]\s+(.*)$/.exec(line);
      return item ? { kind: "item", text: item[1] ?? "" } : { kind: "paragraph", text: line };
    });
}

/** The permission keys an installed manifest declares; "apps.perm.none" when it declares none. */
export function permissionKeys(manifest: Record<string, unknown> | undefined): string[] {
  const perms = manifest?.permissions;
  if (typeof perms !== "object" || perms === null) return ["apps.perm.none"];
  const given = (value: unknown) => value === true || (Array.isArray(value) && value.length > 0);
  const record = perms as Record<string, unknown>;
  const keys = (["network", "read", "write"] as const).filter((name) => given(record[name])).map((name) => `apps.perm.${name}`);
  if (Array.isArray(record.friends) && record.friends.includes("invite")) keys.push("apps.perm.friends.invite");
  return keys.length ? keys : ["apps.perm.none"];
}

export function reviewerName(user: unknown): string {
  if (typeof user !== "string" || user === "") return "匿名用户";
  return user.length > 10 ? `用户 ${user.slice(0, 6)}…` : `用户 ${user}`;
}

/** A text cut where it matches the query (ignoring case), for highlighting without markup. */
export function highlightParts(text: string, query: string): { text: string; hit: boolean }[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [{ text, hit: false }];
  const parts: { text: string; hit: boolean }[] = [];
  const lower = text.toLowerCase();
  // A text whose lower case changes its length cannot be cut by the same offsets.
  if (lower.length !== text.length) return [{ text, hit: false }];
  let at = 0;
  for (let found = lower.indexOf(needle); found !== -1; found = lower.indexOf(needle, at)) {
    if (found > at) parts.push({ text: text.slice(at, found), hit: false });
    parts.push({ text: text.slice(found, found + needle.length), hit: true });
    at = found + needle.length;
  }
  if (at < text.length) parts.push({ text: text.slice(at), hit: false });
  return parts;
}
