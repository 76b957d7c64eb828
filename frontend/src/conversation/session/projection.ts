// A compact, stable picture of a store for inspection: the timeline with part kinds and texts,
// markers, tool statuses, busy state and queue counts. The harness inspector shows it and tests
// compare against it, so both speak about the same thing.
import { readTool, type MessagePart, type TimelineMarker } from "./records";
import type { SessionState } from "./state";

export type ProjectedEntry =
  | { message: string; role: string; parts: string[]; flags?: string[] }
  | { marker: string; kind: string; detail?: string };

export interface StoreProjection {
  timeline: ProjectedEntry[];
  tools: Record<string, string>;
  busy: boolean;
  queue: { steering: number; followUp: number; engine: number; held: number };
}

function partLabel(part: MessagePart): string {
  switch (part.kind) {
    case "text":
    case "thinking":
      return `${part.kind}:${part.text}`;
    case "tool":
      return `tool:${part.toolCallId}`;
    default:
      return part.kind;
  }
}

function markerDetail(marker: TimelineMarker): string | undefined {
  switch (marker.kind) {
    case "error": {
      const error = marker.error as { message?: unknown } | undefined;
      return typeof error?.message === "string" ? error.message : undefined;
    }
    case "notice":
      return typeof marker.content === "string" ? marker.content : undefined;
    case "meta":
      return `${String(marker.metaKind)}=${String(marker.value)}`;
    case "command":
      return typeof marker.command === "string" ? marker.command : undefined;
    default:
      return undefined;
  }
}

const FLAGS = ["pending", "failed", "streaming", "steering", "heldQueue"] as const;

export function projectStore(state: SessionState): StoreProjection {
  const timeline: ProjectedEntry[] = [];
  for (const entry of state.timeline) {
    if (entry.type === "message") {
      const message = state.messages.get(entry.id);
      if (!message) continue;
      const flags = FLAGS.filter((flag) => message[flag] === true);
      timeline.push({
        message: message.id,
        role: message.role,
        parts: message.parts.map(partLabel),
        ...(flags.length > 0 ? { flags: [...flags] } : {}),
      });
    } else {
      const marker = state.markers.get(entry.id);
      if (!marker) continue;
      const detail = markerDetail(marker);
      timeline.push({ marker: marker.id, kind: marker.kind, ...(detail !== undefined ? { detail } : {}) });
    }
  }
  const tools: Record<string, string> = {};
  for (const id of [...state.tools.keys()].sort()) {
    const record = readTool(state.tools.get(id), state.pendingInteractionToolId, state.finishedAsks)!;
    tools[id] = record.error ? `${record.status}: ${record.error}` : record.status;
  }
  return {
    timeline,
    tools,
    busy: state.busy,
    queue: { ...state.queue, engine: state.engineQueue.length, held: state.heldQueue.length },
  };
}
