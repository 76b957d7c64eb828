// What one writer changed and what it asks the store to start next. Writers stay plain functions
// over plain records; the store bumps the matching version signals and runs the follow-ups.
import type { MessageKey } from "../../foundation/i18n";
import type { ToastLevel } from "../../foundation/ui/toast";
import type { ScalarKey } from "./state";

export type FollowUp =
  | { kind: "gapSync"; force: boolean; reason: string }
  | { kind: "refetchLastPage" }
  | { kind: "toast"; key: MessageKey; values?: Record<string, string | number>; level: ToastLevel }
  | { kind: "refreshSession" }
  | { kind: "replayInteractions" }
  | { kind: "scheduleFlush" }
  | { kind: "interruptRetry" }
  | { kind: "loopTurnEnd"; reason: string; at: number }
  | { kind: "flushHeldQueue" }
  | { kind: "offerQueueResend"; reason: string }
  | { kind: "releaseQueued"; messageId: string }
  | { kind: "mergeReconcile"; payload: Record<string, unknown> }
  | { kind: "settleAskQuestion"; toolCallId: string }
  | { kind: "answerQuestion"; requestId: string; label: string }
  | { kind: "persistCommands"; key: string; commands: unknown[] }
  | { kind: "modelSpeed"; modelKey: string; rate: number };

export interface Changes {
  /** The timeline or the set of visible parts changed. */
  structure: boolean;
  messages: Set<string>;
  markers: Set<string>;
  tools: Set<string>;
  /** The set of tools (or any tool) changed: the tools counter. */
  toolsList: boolean;
  subagents: Set<string>;
  subagentList: boolean;
  subagentMessages: Set<string>;
  interactions: boolean;
  labels: boolean;
  pendingMessages: boolean;
  scalars: Set<ScalarKey>;
  followUps: FollowUp[];
}

export function noChanges(): Changes {
  return {
    structure: false,
    messages: new Set(),
    markers: new Set(),
    tools: new Set(),
    toolsList: false,
    subagents: new Set(),
    subagentList: false,
    subagentMessages: new Set(),
    interactions: false,
    labels: false,
    pendingMessages: false,
    scalars: new Set(),
    followUps: [],
  };
}

export function isEmpty(changes: Changes): boolean {
  return (
    !changes.structure && changes.messages.size === 0 && changes.markers.size === 0 && changes.tools.size === 0 &&
    !changes.toolsList && changes.subagents.size === 0 && !changes.subagentList && changes.subagentMessages.size === 0 &&
    !changes.interactions && !changes.labels && !changes.pendingMessages && changes.scalars.size === 0 &&
    changes.followUps.length === 0
  );
}

/** Folds `more` into `into` (writers that call other writers). */
export function mergeChanges(into: Changes, more: Changes): Changes {
  into.structure ||= more.structure;
  for (const id of more.messages) into.messages.add(id);
  for (const id of more.markers) into.markers.add(id);
  for (const id of more.tools) into.tools.add(id);
  into.toolsList ||= more.toolsList;
  for (const id of more.subagents) into.subagents.add(id);
  into.subagentList ||= more.subagentList;
  for (const id of more.subagentMessages) into.subagentMessages.add(id);
  into.interactions ||= more.interactions;
  into.labels ||= more.labels;
  into.pendingMessages ||= more.pendingMessages;
  for (const key of more.scalars) into.scalars.add(key);
  into.followUps.push(...more.followUps);
  return into;
}
