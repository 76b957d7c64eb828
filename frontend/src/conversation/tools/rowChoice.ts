// Which row a tool part becomes: the history stand-in, the background row, the task row, the todo
// row, a checkpoint chip, the memory row, or the tool card.
import type { SubagentRecord, ToolRecord } from "../session/records";
import { backgroundJobId } from "./toolValues";

export type ToolRowKind = "history" | "background" | "task" | "todo" | "chip" | "memory" | "card";

export const MEMORY_TOOLS = new Set(["retain", "recall", "reflect", "learn", "memory_edit", "manage_skill"]);

/** The subagents a call spawned (nested subagents belong to their own parent). */
export function spawnedSubagents(toolCallId: string, subagents: readonly SubagentRecord[]): SubagentRecord[] {
  return subagents.filter((subagent) => subagent.parentToolCallId === toolCallId && !subagent.subagentId.includes("."));
}

export function chooseToolRow(record: ToolRecord | undefined, spawnedCount: number): ToolRowKind {
  if (!record) return "history";
  if (backgroundJobId(record.result) && !(record.tool === "task" && spawnedCount > 0)) return "background";
  switch (record.tool) {
    case "task": return "task";
    case "todo": return "todo";
    case "checkpoint": case "rewind": return "chip";
    default: return record.tool && MEMORY_TOOLS.has(record.tool) ? "memory" : "card";
  }
}
