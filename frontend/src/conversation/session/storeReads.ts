// The store's reactive reads: each tracks only the version keys it depends on, so a view
// re-renders when its own record changes and not when a neighbour does.
import type { Changes } from "./changes";
import * as derive from "./reads";
import {
  readTool, type InteractionRecord, type PendingInteraction, type QueueCounts, type RetryBanner, type SessionMessage,
  type StopEpisode, type SubagentRecord, type TimelineEntry, type TimelineMarker, type TokenUsage, type ToolRecord,
} from "./records";
import type { ScalarKey, SessionState } from "./state";
import type { VersionBoard } from "./versions";

export interface StoreReads {
  meta(): Record<string, unknown> | null;
  title(): string;
  titleGenerating(): boolean;
  busy(): boolean;
  busySince(): number | null;
  currentActivity(): derive.CurrentActivity;
  currentTurnUsage(): TokenUsage | null;
  outputSpeed(): derive.OutputSpeed | null;
  stats(): unknown;
  todos(): unknown[];
  retryBanner(): RetryBanner | null;
  compacting(): boolean;
  activityIntent(): string | null;
  abortUnconfirmed(): boolean;
  stopEpisode(): StopEpisode | null;
  stopRequests(): number;
  stopControlVisible(): boolean;
  pendingInteraction(): PendingInteraction | null;
  sending(): boolean;
  sendingSince(): number | null;
  hasPendingUser(): boolean;
  hasInFlightUser(): boolean;
  pendingUsersList(): SessionMessage[];
  pendingZoneUsers(): SessionMessage[];
  heldZoneUsers(): SessionMessage[];
  queuedKindOf(id: string): "engine" | "local" | "steer" | null;
  pendingUserSince(): number | null;
  queue(): QueueCounts;
  timeline(): readonly TimelineEntry[];
  structureVersion(): number;
  toolsVersion(): number;
  useMessage(id: string): SessionMessage | undefined;
  getMessage(id: string): SessionMessage | undefined;
  useTool(id: string): ToolRecord | undefined;
  getTool(id: string): ToolRecord | undefined;
  useMarker(id: string): TimelineMarker | undefined;
  getMarker(id: string): TimelineMarker | undefined;
  useInteraction(requestId: string): InteractionRecord | undefined;
  lastAssistantMessageId(): string | null;
  useSubagent(id: string): SubagentRecord | undefined;
  useSubagentMessages(id: string): Record<string, unknown>[];
  subagentList(): SubagentRecord[];
  useLabels(targetId: string): string[];
  getLabels(targetId: string): string[];
  compactionArchiveIdAt(ts: number): unknown;
  commands(): unknown[];
  syncing(): boolean;
  loadingInitial(): boolean;
  loadingOlder(): boolean;
  olderLoadFailed(): boolean;
  nextCursor(): string | null;
  sseState(): SessionState["sseState"];
  draft(): string;
  verbosity(): SessionState["verbosity"];
}

export function createStoreReads(state: SessionState, board: VersionBoard, now: () => number) {
  let timelineSnapshot: readonly TimelineEntry[] | null = null;

  function scalar<K extends ScalarKey>(key: K): SessionState[K] {
    board.track(`scalar:${key}`);
    return state[key];
  }

  function tool(id: string): ToolRecord | undefined {
    return readTool(state.tools.get(id), state.pendingInteractionToolId, state.finishedAsks);
  }

  /** Tracks what the derived turn reads depend on. */
  function trackTurn(): void {
    board.track("structure");
    board.track("tools");
    for (const key of ["retryBanner", "compacting", "turnStartedAt", "busy", "turnUsage", "lastRate"] as const) board.track(`scalar:${key}`);
    const last = derive.lastAssistant(state);
    if (last) board.track(`message:${last.id}`);
  }

  function trackPending(): void {
    board.track("pending");
    board.track("structure");
  }

  const reads: StoreReads = {
    meta: () => scalar("meta"),
    title: () => {
      const override = scalar("titleOverride");
      const title = scalar("meta")?.title;
      return override || (typeof title === "string" ? title : "");
    },
    titleGenerating: () => scalar("titleGenerating"),
    busy: () => scalar("busy"),
    busySince: () => scalar("busySince"),
    currentActivity: () => {
      trackTurn();
      return derive.currentActivity(state);
    },
    currentTurnUsage: () => {
      trackTurn();
      return derive.currentTurnUsage(state);
    },
    outputSpeed: () => {
      trackTurn();
      board.track("subagents");
      return derive.outputSpeed(state, now());
    },
    stats: () => scalar("stats"),
    todos: () => scalar("todos"),
    retryBanner: () => scalar("retryBanner"),
    compacting: () => scalar("compacting"),
    activityIntent: () => scalar("activityIntent"),
    abortUnconfirmed: () => scalar("abortUnconfirmed"),
    stopEpisode: () => scalar("stopEpisode"),
    stopRequests: () => scalar("stopRequests"),
    stopControlVisible: () => {
      scalar("stopRequests");
      scalar("stopEpisode");
      return derive.stopControlVisible(state);
    },
    pendingInteraction: () => scalar("pendingInteraction"),
    sending: () => scalar("sending"),
    sendingSince: () => scalar("sendingSince"),
    hasPendingUser: () => (trackPending(), derive.hasPendingUser(state)),
    hasInFlightUser: () => (trackPending(), derive.hasInFlightUser(state)),
    pendingUsersList: () => (trackPending(), derive.pendingUsersList(state)),
    pendingZoneUsers: () => (trackPending(), derive.pendingZoneUsers(state)),
    heldZoneUsers: () => (trackPending(), derive.heldZoneUsers(state)),
    queuedKindOf: (id) => (trackPending(), derive.queuedKindOf(state, id)),
    pendingUserSince: () => (trackPending(), derive.pendingUserSince(state)),
    queue: () => scalar("queue"),
    timeline: () => {
      board.track("structure");
      timelineSnapshot ??= state.timeline.slice();
      return timelineSnapshot;
    },
    structureVersion: () => board.track("structure"),
    toolsVersion: () => board.track("tools"),
    useMessage: (id) => (board.track(`message:${id}`), state.messages.get(id)),
    getMessage: (id) => state.messages.get(id),
    useTool: (id) => (board.track(`tool:${id}`), tool(id)),
    getTool: tool,
    useMarker: (id) => (board.track(`marker:${id}`), state.markers.get(id)),
    getMarker: (id) => state.markers.get(id),
    useInteraction: (requestId) => (board.track("interactions"), state.interactions.get(requestId)),
    lastAssistantMessageId: () => derive.lastAssistant(state)?.id ?? null,
    useSubagent: (id) => (board.track(`subagent:${id}`), state.subagents.get(id)),
    useSubagentMessages: (id) => {
      board.track(`subagentMessages:${id}`);
      return [...(state.subagentMessages.get(id)?.values() ?? [])];
    },
    subagentList: () => (board.track("subagents"), [...state.subagents.values()]),
    useLabels: (targetId) => (board.track("labels"), state.labels.get(targetId) ?? []),
    getLabels: (targetId) => state.labels.get(targetId) ?? [],
    compactionArchiveIdAt: (ts) => derive.compactionArchiveIdAt(state, ts),
    commands: () => scalar("commands"),
    syncing: () => scalar("syncing"),
    loadingInitial: () => scalar("loadingInitial"),
    loadingOlder: () => scalar("loadingOlder"),
    olderLoadFailed: () => scalar("olderLoadFailed"),
    nextCursor: () => scalar("nextCursor"),
    sseState: () => scalar("sseState"),
    draft: () => scalar("draft"),
    verbosity: () => scalar("verbosity"),
  };

  return {
    reads,
    /** Drops cached snapshots a change report makes stale (before its signals fire). */
    invalidate(changes: Changes): void {
      if (changes.structure) timelineSnapshot = null;
    },
  };
}
