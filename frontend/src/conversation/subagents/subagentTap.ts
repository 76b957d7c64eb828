// What a parent session's event means for the followed subagent's own store: a message event to
// apply, an activity, or a reload once the subagent has ended.
import type { EngineEvent } from "../session/engineEvent";

export type SubagentTapAction = { kind: "apply"; event: EngineEvent } | { kind: "reload" } | null;

const isRecord = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

export function subagentTapAction(event: EngineEvent, subagentId: string, storeId: string): SubagentTapAction {
  const data = isRecord(event.data) ? event.data : {};
  if (data.subagentId !== subagentId) return null;
  const as = (type: string, payload: unknown): SubagentTapAction =>
    isRecord(payload) ? { kind: "apply", event: { type, data: payload, sessionId: storeId, ...(typeof event.ts === "number" ? { ts: event.ts } : {}) } as EngineEvent } : null;
  switch (event.type) {
    case "subagent.message": {
      const phase = typeof data.phase === "string" ? data.phase : "end";
      if (phase === "delta") return as("message.delta", data.delta);
      return as(phase === "start" ? "message.start" : "message.end", data.message);
    }
    case "subagent.activity": {
      const intent = typeof data.intent === "string" ? data.intent.trim() : "";
      if (!intent) return null;
      return as("session.activity", { intent, ...(typeof data.tool === "string" ? { tool: data.tool } : {}) });
    }
    case "subagent.end":
      return { kind: "reload" };
    default:
      return null;
  }
}
