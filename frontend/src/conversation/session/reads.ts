// Derived reads over the plain state: the current activity, turn usage, output speed, pending
// user lists and the stop control. Pure functions; the store wraps them in tracked accessors.
import type { SessionMessage, TokenUsage } from "./records";
import { liveRate } from "./speed";
import type { SessionState } from "./state";

export type CurrentActivity =
  | { kind: "retry"; attempt: number; delayMs: number }
  | { kind: "compacting" }
  | { kind: "tool"; toolCallId: string; title: string; tool: string | undefined; startedAt: number | undefined }
  | { kind: "thinking"; messageId: string; partId: string }
  | { kind: "generating" }
  | { kind: "working" };

export interface OutputSpeed {
  tokPerMin: number;
  main: number | null;
  live: boolean;
  withSubagents: boolean;
}

/** The newest timeline message that `test` accepts, found without copying the timeline: these
 * reads run on every change of a transcript that may hold thousands of messages. */
function newestMessage(state: SessionState, test: (message: SessionMessage) => boolean): SessionMessage | undefined {
  for (let i = state.timeline.length - 1; i >= 0; i -= 1) {
    const entry = state.timeline[i]!;
    if (entry.type !== "message") continue;
    const message = state.messages.get(entry.id);
    if (message && test(message)) return message;
  }
  return undefined;
}

export function lastAssistant(state: SessionState): SessionMessage | undefined {
  return newestMessage(state, (message) => message.role === "assistant");
}

export function currentActivity(state: SessionState): CurrentActivity {
  if (state.retryBanner) return { kind: "retry", attempt: state.retryBanner.attempt, delayMs: state.retryBanner.delayMs };
  if (state.compacting) return { kind: "compacting" };
  const turnStart = state.turnStartedAt;
  let newest: CurrentActivity | null = null;
  let newestStart = -Infinity;
  for (const tool of state.tools.values()) {
    if (tool.status !== "running") continue;
    const startedAt = typeof tool.startedAt === "number" ? tool.startedAt : undefined;
    if (turnStart !== null && startedAt !== undefined && startedAt < turnStart) continue;
    const order = startedAt ?? -Infinity;
    if (newest === null || order >= newestStart) {
      newestStart = order;
      newest = { kind: "tool", toolCallId: tool.toolCallId, title: tool.title || tool.tool || "", tool: tool.tool, startedAt };
    }
  }
  if (newest) return newest;
  const message = lastAssistant(state);
  if (message?.streaming && (turnStart === null || message.createdAt >= turnStart)) {
    const last = message.parts[message.parts.length - 1];
    if (last?.kind === "thinking") return { kind: "thinking", messageId: message.id, partId: last.id };
    if (last?.kind === "text") return { kind: "generating" };
  }
  return { kind: "working" };
}

export function currentTurnUsage(state: SessionState): TokenUsage | null {
  if (!state.busy) return null;
  const turnStart = state.turnStartedAt;
  if (turnStart === null) return state.turnUsage;
  const message = newestMessage(state, (m) => m.role === "assistant" && m.createdAt >= turnStart && !m.streaming && Boolean(m.usage));
  return message?.usage ?? null;
}

export function outputSpeed(state: SessionState, now: number): OutputSpeed | null {
  const activity = currentActivity(state);
  let main: number | null = state.lastRate;
  let live = false;
  if (activity.kind === "thinking" || activity.kind === "generating") {
    const message = lastAssistant(state);
    const rate = message ? liveRate(message, now) : null;
    if (rate !== null) {
      main = rate;
      live = true;
    }
  }
  let subagentRate = 0;
  let withSubagents = false;
  for (const [id, rate] of state.subagentRates) {
    if (state.subagents.get(id)?.status !== "running") continue;
    subagentRate += rate;
    withSubagents = true;
  }
  if (main === null && !withSubagents) return null;
  return { tokPerMin: (main ?? 0) + subagentRate, main, live, withSubagents };
}

function pendingUsers(state: SessionState): SessionMessage[] {
  const pending: SessionMessage[] = [];
  for (const entry of state.timeline) {
    const message = entry.type === "message" ? state.messages.get(entry.id) : undefined;
    if (message?.role === "user" && message.pending) pending.push(message);
  }
  return pending;
}

function inEngineQueue(state: SessionState, id: string): boolean {
  return state.engineQueue.some((item) => item.id === id);
}

function inHeldQueue(state: SessionState, id: string): boolean {
  return state.heldQueue.some((item) => item.id === id);
}

export function pendingUsersList(state: SessionState): SessionMessage[] {
  const ordered: SessionMessage[] = [];
  const seen = new Set<string>();
  for (const id of [...state.heldQueue.map((i) => i.id), ...state.engineQueue.map((i) => i.id)]) {
    const message = state.messages.get(id);
    if (message?.role === "user" && message.pending && !seen.has(id)) {
      ordered.push(message);
      seen.add(id);
    }
  }
  for (const message of pendingUsers(state)) if (!seen.has(message.id)) ordered.push(message);
  return ordered;
}

function inQueueZone(state: SessionState, message: SessionMessage): boolean {
  return Boolean(message.steering || message.heldQueue) || inEngineQueue(state, message.id) || inHeldQueue(state, message.id);
}

export function pendingZoneUsers(state: SessionState): SessionMessage[] {
  return pendingUsers(state).filter((m) => !inQueueZone(state, m));
}

export function heldZoneUsers(state: SessionState): SessionMessage[] {
  return pendingUsers(state).filter((m) => inQueueZone(state, m));
}

export function queuedKindOf(state: SessionState, id: string): "engine" | "local" | "steer" | null {
  if (inEngineQueue(state, id)) return "engine";
  if (inHeldQueue(state, id)) return "local";
  const message = state.messages.get(id);
  return message?.pending && message.steering ? "steer" : null;
}

export function hasPendingUser(state: SessionState): boolean {
  return pendingUsers(state).length > 0;
}

export function hasInFlightUser(state: SessionState): boolean {
  return pendingUsers(state).some((m) => !inEngineQueue(state, m.id) && !inHeldQueue(state, m.id));
}

export function pendingUserSince(state: SessionState): number | null {
  let earliest: number | null = null;
  for (const message of pendingUsers(state)) if (earliest === null || message.createdAt < earliest) earliest = message.createdAt;
  return earliest;
}

export function stopControlVisible(state: SessionState): boolean {
  return state.stopRequests > 0 || state.stopEpisode?.canStop === true;
}

const ARCHIVE_WINDOW_MS = 2000;

export function compactionArchiveIdAt(state: SessionState, ts: number): unknown {
  let nearby: unknown;
  for (const marker of state.markers.values()) {
    if (marker.kind !== "compaction" || marker.historyId === undefined) continue;
    if (marker.entryTs === ts) return marker.historyId;
    if (marker.entryTs === undefined && nearby === undefined && Math.abs(marker.ts - ts) <= ARCHIVE_WINDOW_MS) nearby = marker.historyId;
  }
  return nearby;
}
