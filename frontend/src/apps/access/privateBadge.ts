// Which apps count as private, and the tooltip that marks a private app in the tab strips.
import { appGrantsEntry, appGrantsLoading, loadAppGrants } from "./grantCache";
import type { AppGrant } from "./accessClient";

const LISTED_GRANTS = 5;

/** An unpublished app of the author's own: from a source other than the marketplace, no visibility. */
export function isLocalPrivateApp(app: { source?: unknown; visibility?: unknown }): boolean {
  return typeof app.source === "string" && app.source !== "marketplace" && (app.visibility === undefined || app.visibility === null);
}

export function isPrivateApp(app: { source?: unknown; visibility?: unknown }): boolean {
  return app.visibility === "private" || isLocalPrivateApp(app);
}

const grantName = (grant: AppGrant) => {
  const name = typeof grant.display_name === "string" ? grant.display_name.trim() : "";
  const hint = typeof grant.phone_hint === "string" ? grant.phone_hint : "";
  return name ? (hint ? `${name}（${hint}）` : name) : hint;
};

/** The tooltip of a private app (tracked: it follows the grant cache, starting a load when needed). */
export function privateAppBadgeText(appId: string, facts: { owned: boolean; unpublished: boolean }): string {
  if (facts.unpublished) return "私有应用 · 未发布，仅本机可用";
  if (!facts.owned) return "私有应用：仅作者与授权用户可使用";
  const entry = appGrantsEntry(appId);
  if (!entry) {
    if (!appGrantsLoading(appId)) queueMicrotask(() => void loadAppGrants(appId));
    return "私有应用 · 正在查询可访问名单…";
  }
  if (entry.state === "error") return "私有应用 · 名单查询失败，可在右键菜单「应用权限管理」重试";
  if (entry.grants.length === 0) return "私有应用 · 仅我自己可访问";
  const listed = entry.grants.slice(0, LISTED_GRANTS).map(grantName).join("、");
  const more = entry.grants.length > LISTED_GRANTS ? ` 等 ${entry.grants.length + 1} 人` : "";
  return `私有应用 · 可访问：我、${listed}${more}`;
}
