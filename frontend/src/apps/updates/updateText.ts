// The texts that describe available app updates: the tooltip of the update marks and the
// one-line summary of the update notice.
import type { MarketplaceAppUpdate } from "./updateStore";

export const TOOLTIP_MAX_APPS = 5;

export function formatMarketplaceUpdateTooltip(list: readonly MarketplaceAppUpdate[], max = TOOLTIP_MAX_APPS): string {
  if (list.length === 0) return "应用";
  const only = list.length === 1 ? list[0] : undefined;
  if (only) {
    const update = only;
    return [`${update.name} 有新版本`, "", `新版 ${update.latestVersion} 已发布，当前使用的是 ${update.localVersion}。`, "点击查看并更新"].join("\n");
  }
  const lines = [`${list.length} 个应用可以更新`, ""];
  for (const update of list.slice(0, max)) lines.push(`${update.name}：新版 ${update.latestVersion}`);
  if (list.length > max) lines.push(`还有 ${list.length - max} 个应用也有新版本`);
  lines.push("", "点击查看并更新");
  return lines.join("\n");
}

export function formatMarketplaceUpdateSummary(list: readonly MarketplaceAppUpdate[]): string {
  if (list.length === 0) return "";
  const only = list.length === 1 ? list[0] : undefined;
  if (only) return `${only.name} 发布了新版本 ${only.latestVersion}。`;
  return `${list
    .slice(0, 2)
    .map((update) => update.name)
    .join("、")}等 ${list.length} 个应用发布了新版本。`;
}
