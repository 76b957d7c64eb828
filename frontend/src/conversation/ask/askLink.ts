// Links a question request to the "ask" tool call it came from, and reads the answer that the
// call's own result implies once it ended: the call's result is the truth about the answer.
import type { InteractionRecord, Resolution, ToolRecord } from "../session/records";
import type { SessionState } from "../session/state";
import { validateQuestions } from "./questions";
import { isHtmlFormArgs, resultDetails, summarizeAsk } from "./summary";

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function argsMatch(tool: ToolRecord, request: Record<string, unknown>): boolean {
  const requested = validateQuestions(request.questions);
  if (!requested) return false;
  const args = tool.args;
  if (isHtmlFormArgs(args) && (args as Record<string, unknown>).questions === undefined) return requested.every((q) => q.form === 1);
  const asked = isRecord(args) ? validateQuestions(args.questions) : null;
  return asked !== null && JSON.stringify(asked) === JSON.stringify(requested);
}

function matchesCall(state: SessionState, interaction: InteractionRecord, toolCallId: string): boolean {
  const request = interaction.request;
  if (interaction.kind !== "question" || request.kind !== "ask" || request.sessionId !== state.sessionId) return false;
  if (request.toolCallId !== toolCallId) return false;
  const tool = state.tools.get(toolCallId);
  return tool !== undefined && tool.tool === "ask" && argsMatch(tool, request);
}

/** The "ask" tool record this interaction is linked to, or null. */
export function linkedAskTool(state: SessionState, interaction: InteractionRecord): ToolRecord | null {
  const toolCallId = interaction.request.toolCallId;
  if (typeof toolCallId !== "string" || toolCallId === "" || !matchesCall(state, interaction, toolCallId)) return null;
  let matching = 0;
  for (const other of state.interactions.values()) if (matchesCall(state, other, toolCallId)) matching++;
  return matching === 1 ? state.tools.get(toolCallId)! : null;
}

/** The resolution an ended "ask" call implies. */
export function answerFromAskResult(tool: ToolRecord): Resolution {
  const summary = summarizeAsk(tool.args, tool.result, tool.status);
  if (summary.outcome === "cancelled") return { answer: null };
  if (summary.outcome !== "answered" && summary.outcome !== "timed_out") return { invalidated: true };
  if (typeof tool.result === "string" || isHtmlFormArgs(tool.args)) return { answer: summary.preview ?? "" };
  const details = resultDetails(tool.result);
  const results = isRecord(details) && Array.isArray(details.results) ? details.results : [details];
  const answers = results.map((raw) => {
    const item = raw as Record<string, unknown>;
    const answer: Record<string, unknown> = { id: item.id, selectedOptions: Array.isArray(item.selectedOptions) ? [...item.selectedOptions] : [] };
    if (typeof item.customInput === "string") answer.customInput = item.customInput;
    return answer;
  });
  return { answer: { answers } };
}

/** The store's hook: the ended linked call's answer for the interaction, else null. */
export function resolutionFromAskResult(state: SessionState, _requestId: string, interaction: InteractionRecord): Resolution | null {
  const tool = linkedAskTool(state, interaction);
  if (!tool || tool.status === "running") return null;
  return answerFromAskResult(tool);
}
