// Per-session memory of the transcript view: verbosity, open groups and tool cards in local
// storage; expanded thinking blocks and todo markers in memory only. Unreadable or unavailable
// storage reads as absent, so the defaults apply.
import { readStoredJson, removeStoredKey, writeStoredJson } from "../../foundation/bridge/storage";
import { getSetting } from "../../foundation/settings";
import { isRecord } from "./engineEvent";
import type { HeldQueueItem } from "./records";
import type { Verbosity } from "./state";
import type { VersionBoard } from "./versions";

export const verbosityKey = (sessionId: string) => `zuvi:agent-verbosity:${sessionId}`;
export const groupsKey = (sessionId: string) => `zuvi:agent-groups:${sessionId}`;
export const toolCardsKey = (sessionId: string) => `zuvi:agent-toolcards:${sessionId}`;
export const heldQueueKey = (sessionId: string) => `zuvi:agent-queue:${sessionId}`;
export const commandsKey = (workspace: string | null | undefined) => `zuvi:agent-commands:${workspace || "default"}`;

function safeSetting(path: string): unknown {
  try {
    return getSetting(path);
  } catch {
    return undefined;
  }
}

export function initialVerbosity(sessionId: string): Verbosity {
  const stored = readStoredJson(verbosityKey(sessionId));
  if (stored === "collapsed" || stored === "expanded") return stored;
  return safeSetting("display.sessionVerbosity") === "expanded" ? "expanded" : "collapsed";
}

function readFlags(key: string): Record<string, boolean> {
  const stored = readStoredJson(key);
  const flags: Record<string, boolean> = {};
  if (isRecord(stored)) for (const [name, value] of Object.entries(stored)) if (typeof value === "boolean") flags[name] = value;
  return flags;
}

export function writeHeldQueue(sessionId: string, items: HeldQueueItem[]): void {
  if (items.length === 0) removeStoredKey(heldQueueKey(sessionId));
  else writeStoredJson(heldQueueKey(sessionId), items.map(({ held: _held, ...item }) => item));
}

export function readCommands(workspace: string | null | undefined): unknown[] {
  const stored = readStoredJson(commandsKey(workspace));
  return Array.isArray(stored) ? stored : [];
}

export interface ViewMemory {
  groupOverride(key: string): boolean;
  toggleGroup(key: string): void;
  expandAllGroups(): boolean;
  expandAll(): void;
  setVerbosity(value: Verbosity): void;
  toolCardOpen(key: string, fallback?: boolean): boolean;
  toggleToolCard(key: string, fallback?: boolean): void;
  collapseToolCard(key: string): void;
  thinkingExpanded(key: string): boolean;
  toggleThinking(key: string): void;
  collapseThinking(key: string): void;
  todoMarkerExpanded(key: string): boolean;
  toggleTodoMarker(key: string): void;
}

/** The view memory of one session; `verbosity` itself is a store scalar the caller writes. */
export function createViewMemory(
  sessionId: string,
  board: VersionBoard,
  scalars: { setVerbosity(value: Verbosity): void; setExpandAll(value: boolean): void; expandAll(): boolean },
): ViewMemory {
  const groups = readFlags(groupsKey(sessionId));
  const toolCards = readFlags(toolCardsKey(sessionId));
  const thinking = new Set<string>();
  const todoMarkers = new Set<string>();

  function toggleIn(set: Set<string>, key: string, version: "scalar:thinking" | "scalar:todoMarkers"): void {
    if (!set.delete(key)) set.add(key);
    board.bump(version);
  }

  return {
    groupOverride(key) {
      board.track("scalar:groups");
      return groups[key] ?? false;
    },
    toggleGroup(key) {
      groups[key] = !(groups[key] ?? false);
      writeStoredJson(groupsKey(sessionId), groups);
      scalars.setExpandAll(false);
      board.bump("scalar:groups");
    },
    expandAllGroups: () => scalars.expandAll(),
    expandAll: () => scalars.setExpandAll(true),
    setVerbosity(value) {
      writeStoredJson(verbosityKey(sessionId), value);
      scalars.setVerbosity(value);
      scalars.setExpandAll(false);
    },
    toolCardOpen(key, fallback = true) {
      board.track("scalar:toolCards");
      return toolCards[key] ?? fallback;
    },
    toggleToolCard(key, fallback = true) {
      toolCards[key] = !(toolCards[key] ?? fallback);
      writeStoredJson(toolCardsKey(sessionId), toolCards);
      board.bump("scalar:toolCards");
    },
    collapseToolCard(key) {
      if (toolCards[key] === false) return;
      toolCards[key] = false;
      writeStoredJson(toolCardsKey(sessionId), toolCards);
      board.bump("scalar:toolCards");
    },
    thinkingExpanded(key) {
      board.track("scalar:thinking");
      return thinking.has(key);
    },
    toggleThinking: (key) => toggleIn(thinking, key, "scalar:thinking"),
    collapseThinking(key) {
      if (thinking.delete(key)) board.bump("scalar:thinking");
    },
    todoMarkerExpanded(key) {
      board.track("scalar:todoMarkers");
      return todoMarkers.has(key);
    },
    toggleTodoMarker: (key) => toggleIn(todoMarkers, key, "scalar:todoMarkers"),
  };
}
