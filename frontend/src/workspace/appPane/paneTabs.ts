// The app pane's tab model: the two tab groups (left: the conversation's tabs, right: the app
// pane's), their normalisation, and how they are stored. Pure: every change goes through
// `normalizeGroups`, and what is stored is read back through `readStoredGroups`.
import type { Language } from "../../foundation/i18n";
import { isPeerId } from "../routes/paths";

export type PaneTabKind = "chat" | "history" | "plugin" | "blank" | "builtin";

export interface PaneTab {
  id: string;
  kind: PaneTabKind;
  title: string;
  /** plugin tabs; blank tabs may carry one too. */
  pluginId?: string;
  /** builtin tabs. */
  builtinId?: string;
  /** chat tabs; kept on plugin and blank tabs when present. */
  sessionId?: string;
  /** chat tabs. */
  colorKey?: string;
}

export interface PaneGroup {
  tabs: PaneTab[];
  activeTabId: string;
}

export interface PaneGroups {
  left: PaneGroup;
  right: PaneGroup;
}

export const MAIN_CHAT_TAB_ID = "zuvi-chat";
export const HISTORY_TAB_ID = "zuvi-history";
export const PANE_GROUPS_STORAGE_KEY = "zuvi_agent_split_pane_groups";

export const mainChatTab = (): PaneTab => ({ id: MAIN_CHAT_TAB_ID, kind: "chat", title: "Zuvi 对话" });
export const historyTab = (): PaneTab => ({ id: HISTORY_TAB_ID, kind: "history", title: "历史记录" });

export const pluginTabId = (pluginId: string) => `plugin:${pluginId}`;
export const builtinTabId = (builtinId: string) => `builtin:${builtinId}`;

/** The built-in panes of the app pane, by id, with their titles per display language. */
export const BUILTIN_PANES = {
  friends: { zh: "AI 好友", en: "AI Friends" },
} as const satisfies Record<string, Record<Language, string>>;
export type BuiltinPaneId = keyof typeof BUILTIN_PANES;

export const isBuiltinPaneId = (value: unknown): value is BuiltinPaneId =>
  typeof value === "string" && Object.prototype.hasOwnProperty.call(BUILTIN_PANES, value);

export const defaultGroups = (): PaneGroups => ({
  left: { tabs: [mainChatTab()], activeTabId: MAIN_CHAT_TAB_ID },
  right: { tabs: [], activeTabId: "" },
});

const RIGHT_KINDS = new Set<PaneTabKind>(["plugin", "blank", "builtin"]);

const settleActive = (group: PaneGroup): PaneGroup => ({
  tabs: group.tabs,
  activeTabId: group.tabs.some((tab) => tab.id === group.activeTabId) ? group.activeTabId : (group.tabs[0]?.id ?? ""),
});

/** Applied after every change: one main chat tab first on the left, each tab once across both
 * sides, only app-pane kinds on the right, and an active id that names a tab of its side. */
export function normalizeGroups(groups: PaneGroups): PaneGroups {
  const seenIds = new Set<string>();
  const seenPlugins = new Set<string>();
  let historySeen = false;
  const keep = (tab: PaneTab, side: "left" | "right"): boolean => {
    if (tab.kind === "chat" && (tab.id !== MAIN_CHAT_TAB_ID || side === "right")) return false;
    if (tab.kind === "builtin" && (side !== "right" || !isBuiltinPaneId(tab.builtinId) || tab.id !== builtinTabId(tab.builtinId))) return false;
    if (seenIds.has(tab.id)) return false;
    if (tab.kind === "history") {
      if (historySeen) return false;
      historySeen = true;
    }
    if (tab.kind === "plugin") {
      if (!tab.pluginId || seenPlugins.has(tab.pluginId)) return false;
      seenPlugins.add(tab.pluginId);
    }
    seenIds.add(tab.id);
    return true;
  };

  const leftInput = groups.left.tabs.some((tab) => tab.id === MAIN_CHAT_TAB_ID) ? groups.left.tabs : [mainChatTab(), ...groups.left.tabs];
  const left = leftInput.filter((tab) => keep(tab, "left"));
  const right = groups.right.tabs.filter((tab) => keep(tab, "right"));

  const mainIndex = left.findIndex((tab) => tab.id === MAIN_CHAT_TAB_ID);
  const main = mainIndex >= 0 ? left.splice(mainIndex, 1)[0]! : { ...mainChatTab(), title: "新建" };
  left.unshift(main);

  return {
    left: settleActive({ tabs: left, activeTabId: groups.left.activeTabId }),
    right: settleActive({ tabs: right.filter((tab) => RIGHT_KINDS.has(tab.kind)), activeTabId: groups.right.activeTabId }),
  };
}

const KINDS = new Set<PaneTabKind>(["chat", "history", "plugin", "blank", "builtin"]);
const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

/** One stored tab, or null when it is malformed or of a kind this side cannot hold. */
function readTab(value: unknown, side: "left" | "right"): PaneTab | null {
  if (!isObject(value)) return null;
  const id = text(value.id);
  const kind = value.kind;
  const title = text(value.title) ?? "";
  if (!id || typeof kind !== "string" || !KINDS.has(kind as PaneTabKind)) return null;
  const tab: PaneTab = { id, kind: kind as PaneTabKind, title };
  const sessionId = text(value.sessionId);
  if (sessionId && kind !== "history" && kind !== "builtin") tab.sessionId = sessionId;
  switch (kind) {
    case "chat": {
      if (id !== MAIN_CHAT_TAB_ID && !id.startsWith(`${MAIN_CHAT_TAB_ID}:`)) return null;
      if (side === "right" && id === MAIN_CHAT_TAB_ID) return null;
      const colorKey = text(value.colorKey);
      if (colorKey) tab.colorKey = colorKey;
      return tab;
    }
    case "plugin": {
      const pluginId = text(value.pluginId);
      if (!pluginId) return null;
      tab.pluginId = pluginId;
      return tab;
    }
    case "blank": {
      const pluginId = text(value.pluginId);
      if (pluginId) tab.pluginId = pluginId;
      return tab;
    }
    case "builtin": {
      const builtinId = text(value.builtinId);
      if (!builtinId) return null;
      tab.builtinId = builtinId;
      return tab;
    }
    default:
      return tab;
  }
}

/** All chat tabs of a side become one main chat tab carrying the title, session and colour of
 * the active chat tab (or the last one); it is active when a chat tab was. */
function collapseChatTabs(group: PaneGroup): PaneGroup {
  const chats = group.tabs.filter((tab) => tab.kind === "chat");
  if (chats.length === 0) return group;
  const source = chats.find((tab) => tab.id === group.activeTabId) ?? chats[chats.length - 1]!;
  const main: PaneTab = { id: MAIN_CHAT_TAB_ID, kind: "chat", title: source.title };
  if (source.sessionId) main.sessionId = source.sessionId;
  if (source.colorKey) main.colorKey = source.colorKey;
  const firstChat = group.tabs.findIndex((tab) => tab.kind === "chat");
  const tabs = group.tabs.filter((tab) => tab.kind !== "chat");
  tabs.splice(firstChat, 0, main);
  const chatActive = chats.some((tab) => tab.id === group.activeTabId);
  return { tabs, activeTabId: chatActive ? MAIN_CHAT_TAB_ID : group.activeTabId };
}

function readGroup(value: unknown, side: "left" | "right"): PaneGroup | null {
  if (!isObject(value) || !Array.isArray(value.tabs) || typeof value.activeTabId !== "string") return null;
  const tabs = value.tabs.map((tab) => readTab(tab, side)).filter((tab): tab is PaneTab => tab !== null);
  return collapseChatTabs({ tabs, activeTabId: value.activeTabId });
}

/** The stored groups (null or unreadable text: the default groups), normalised. */
export function readStoredGroups(stored: string | null): PaneGroups {
  if (stored === null) return defaultGroups();
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return defaultGroups();
  }
  if (!isObject(parsed)) return defaultGroups();
  const left = readGroup(parsed.left, "left");
  const right = readGroup(parsed.right, "right");
  if (!left || !right) return defaultGroups();
  return normalizeGroups({ left, right });
}

export const serializeGroups = (groups: PaneGroups): string => JSON.stringify(groups);

/** Makes the app's tab exist on the right (appended when new, taken off the left) and active. */
export function withAppTab(groups: PaneGroups, pluginId: string, title: string): PaneGroups {
  const id = pluginTabId(pluginId);
  const existing = groups.right.tabs.find((tab) => tab.id === id || (tab.kind === "plugin" && tab.pluginId === pluginId));
  const left = groups.left.tabs.filter((tab) => !(tab.kind === "plugin" && tab.pluginId === pluginId) && tab.id !== id);
  const right = existing ? groups.right.tabs : [...groups.right.tabs, { id, kind: "plugin" as const, title, pluginId }];
  return normalizeGroups({ left: { ...groups.left, tabs: left }, right: { tabs: right, activeTabId: existing?.id ?? id } });
}

/** Makes the built-in pane's tab exist on the right and active. */
export function withBuiltinTab(groups: PaneGroups, builtinId: BuiltinPaneId): PaneGroups {
  const id = builtinTabId(builtinId);
  const right = groups.right.tabs.some((tab) => tab.id === id)
    ? groups.right.tabs
    : [...groups.right.tabs, { id, kind: "builtin" as const, title: BUILTIN_PANES[builtinId].zh, builtinId }];
  return normalizeGroups({ left: groups.left, right: { tabs: right, activeTabId: id } });
}

/** The right side without the tab (the main chat tab never leaves). */
export function withoutTab(groups: PaneGroups, tabId: string): PaneGroups {
  if (tabId === MAIN_CHAT_TAB_ID) return groups;
  const tabs = groups.right.tabs.filter((tab) => tab.id !== tabId);
  return normalizeGroups({ left: groups.left, right: { tabs, activeTabId: groups.right.activeTabId } });
}

/** Moves a right-side tab to `index` among the right side's tabs (clamped); the active tab stays. */
export function withTabMoved(groups: PaneGroups, tabId: string, index: number): PaneGroups {
  const from = groups.right.tabs.findIndex((tab) => tab.id === tabId);
  if (from < 0 || tabId === MAIN_CHAT_TAB_ID) return groups;
  const tabs = groups.right.tabs.slice();
  const [moved] = tabs.splice(from, 1);
  tabs.splice(Math.max(0, Math.min(tabs.length, Math.round(index))), 0, moved!);
  return normalizeGroups({ left: groups.left, right: { tabs, activeTabId: groups.right.activeTabId } });
}

export function withActiveTab(groups: PaneGroups, tabId: string): PaneGroups {
  if (!groups.right.tabs.some((tab) => tab.id === tabId)) return groups;
  return { ...groups, right: { ...groups.right, activeTabId: tabId } };
}

/** The title a tab shows: an app's manifest name, a built-in pane's title in the display
 * language, else what the tab stores. */
export function tabTitle(tab: PaneTab, language: Language, appName?: (pluginId: string) => string | undefined): string {
  if (tab.kind === "plugin" && tab.pluginId) return appName?.(tab.pluginId) || tab.title;
  if (tab.kind === "builtin" && isBuiltinPaneId(tab.builtinId)) return BUILTIN_PANES[tab.builtinId][language === "en" ? "en" : "zh"];
  return tab.title;
}

export interface BuiltinPaneRequest {
  action: BuiltinPaneId;
  peerId?: string;
}

/** The detail of "zuvi:openBuiltinPane": only `action` (a known built-in pane) and an optional
 * `peerId`; anything else makes the request void. */
export function readBuiltinPaneRequest(detail: unknown): BuiltinPaneRequest | null {
  if (!isObject(detail)) return null;
  if (Object.keys(detail).some((key) => key !== "action" && key !== "peerId")) return null;
  if (!isBuiltinPaneId(detail.action)) return null;
  if (!("peerId" in detail)) return { action: detail.action };
  if (!isPeerId(detail.peerId)) return null;
  return { action: detail.action, peerId: detail.peerId };
}
