// What tool rows read of the session store (the runtime store satisfies it; tests may hand in less).
import type { InteractionRecord, SubagentRecord, TimelineMarker, ToolRecord } from "../session/records";

export interface ToolRowStore {
  readonly sessionId: string;
  useTool(id: string): ToolRecord | undefined;
  useMarker(id: string): TimelineMarker | undefined;
  subagentList(): SubagentRecord[];
  todos(): unknown[];
  meta(): Record<string, unknown> | null;
  toolCardOpen(key: string, fallback?: boolean): boolean;
  toggleToolCard(key: string, fallback?: boolean): void;
  todoMarkerExpanded(key: string): boolean;
  toggleTodoMarker(key: string): void;
  useInteraction?(requestId: string): InteractionRecord | undefined;
  /** The runtime store's state, to find the question request an "ask" call raised. */
  readonly internals?: { state: { interactions: ReadonlyMap<string, InteractionRecord> } };
}

/** The answer of the question request an "ask" call raised, when it has one. */
export function askInteractionAnswer(store: ToolRowStore, toolCallId: string): unknown {
  const interactions = store.internals?.state.interactions;
  if (!interactions || !store.useInteraction) return undefined;
  for (const [requestId, record] of interactions) {
    if (record.kind !== "question" || record.request.toolCallId !== toolCallId) continue;
    const resolved = store.useInteraction(requestId)?.resolved;
    return resolved && "answer" in resolved ? resolved.answer : undefined;
  }
  return undefined;
}

export const workspaceOf = (store: ToolRowStore): string | null => {
  const workspace = store.meta()?.workspace;
  return typeof workspace === "string" && workspace !== "" ? workspace : null;
};
