// Texts of the sessions list, one row per key, Chinese then English, so the two languages cannot
// drift apart. Kept beside the list instead of in the shared dictionaries.
import { currentLanguage, fillPlaceholders, type TranslateValues } from "../../foundation/i18n";

const rows = {
  "nav.empty": ["暂无会话", "No sessions yet"],
  "nav.showOlderWorkspaces": ["显示其余 {groups} 个较早工作区（{sessions} 条会话）", "Show {groups} older workspaces ({sessions} sessions)"],
  "nav.hideOlderWorkspaces": ["收起较早工作区", "Hide older workspaces"],
  "nav.groupMore": ["更多（还有 {count} 条）", "More ({count} left)"],
  "nav.groupCollapse": ["收起", "Collapse"],
  "nav.pendingInteraction": ["待回答/待审批", "Waiting for your answer or approval"],
  "nav.pinSession": ["置顶会话", "Pin session"],
  "nav.unpinSession": ["取消置顶", "Unpin session"],
  "nav.renameSession": ["重命名", "Rename"],
  "nav.renameTitle": ["重命名会话", "Rename session"],
  "nav.deleteSession": ["删除会话", "Delete session"],
  "nav.deleteConfirmMessage": ["删除后不可恢复，确定删除「{title}」吗？", "This cannot be undone. Delete “{title}”?"],
  "nav.newSession": ["新建会话", "New session"],
  "nav.sessionMenu": ["会话菜单", "Session menu"],
  "nav.workspaceMenu": ["工作区菜单", "Workspace menu"],
  "nav.created": ["创建时间", "Created"],
  "nav.lastActivity": ["最近活动", "Last activity"],
  "nav.untitled": ["未命名会话", "Untitled session"],
  "workspace.pin": ["置顶工作区", "Pin workspace"],
  "workspace.unpin": ["取消置顶工作区", "Unpin workspace"],
  "workspace.remove": ["从列表移除", "Remove from list"],
  "common.delete": ["删除", "Delete"],
  "common.cancel": ["取消", "Cancel"],
  "common.save": ["保存", "Save"],
} as const satisfies Record<string, readonly [string, string]>;

export type SessionTextKey = keyof typeof rows;

export function sessionText(key: SessionTextKey, values?: TranslateValues, language = currentLanguage()): string {
  return fillPlaceholders(rows[key][language === "en" ? 1 : 0], values);
}
