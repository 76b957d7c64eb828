// Facts about a tool call that decide where its row goes: its background job, the subagents it
// spawned, the images the agent viewed through it, and its category in group counts.
import type { SubagentRecord, ToolRecord } from "../session/records";
import type { ToolCategory } from "./rowTypes";
import { isRecord } from "../session/engineEvent";


/** `jobId` of the `async` object in the result's details, if any. */
export function backgroundJobId(record: ToolRecord | undefined): string | null {
  const details = isRecord(record?.result) ? record.result.details : undefined;
  const async = isRecord(details) ? details.async : undefined;
  const jobId = isRecord(async) ? async.jobId : undefined;
  return typeof jobId === "string" && jobId !== "" ? jobId : typeof jobId === "number" ? String(jobId) : null;
}

/** Ids of the subagents a "task" call spawned. */
export function spawnedSubagents(toolCallId: string, subagents: Iterable<SubagentRecord>): string[] {
  const ids: string[] = [];
  for (const subagent of subagents) {
    if (subagent.toolCallId === toolCallId || subagent.parentToolCallId === toolCallId) ids.push(subagent.subagentId);
  }
  return ids;
}

/** Images of a successful call that the agent looked at (each sha256 once). */
export function viewedImages(record: ToolRecord | undefined): Record<string, unknown>[] {
  if (!record || record.status !== "success" || !Array.isArray(record.images)) return [];
  const seen = new Set<string>();
  const out: Record<string, unknown>[] = [];
  for (const image of record.images) {
    if (!isRecord(image) || (image.viewEvidence !== "image-content" && image.viewEvidence !== "inspect")) continue;
    const sha = typeof image.sha256 === "string" ? image.sha256 : "";
    if (sha !== "" && seen.has(sha)) continue;
    if (sha !== "") seen.add(sha);
    out.push(image);
  }
  return out;
}

const CATEGORIES: Record<string, ToolCategory> = {
  read: "read",
  bash: "run", eval: "run",
  grep: "search", glob: "search", ast_grep: "search", web_search: "search",
  write: "edit", edit: "edit", ast_edit: "edit", memory_edit: "edit",
  checkpoint: "checkpoint", rewind: "checkpoint",
};

export function toolCategory(tool: string | undefined): ToolCategory {
  return (tool !== undefined && CATEGORIES[tool]) || "other";
}

/** Tools that never join a group: they carry cards of their own. */
export const UNGROUPED_TOOLS = new Set(["ask", "task", "todo"]);
