// Permission and question requests: cards with their timeline markers, resolutions kept by
// request id (a replayed request that was answered stays answered), and the selection prompts
// the multi-select drive answers without a card.
import { nonEmptyText, payloadOf, text, type EngineEvent, type Payload } from "../engineEvent";
import type { InteractionRecord, Resolution } from "../records";
import type { MultiSelectDrive, SessionState } from "../state";
import { appendMarker, markerTs, newMarker, removeMarker, type ReduceContext } from "./context";

const SELECTION_PROMPT = /^\(\d+ selected\)\s/;
const DONE_SELECTING = /^(?:[^\p{L}\p{N}\s]+\s+)?Done selecting$/iu;
const MAX_ASK_TOOL_CALL_ID = 200;

function resolve(ctx: ReduceContext, requestId: string, resolution: Resolution): void {
  ctx.state.resolutions.set(requestId, resolution);
  const interaction = ctx.state.interactions.get(requestId);
  if (interaction) interaction.resolved = resolution;
  ctx.changes.interactions = true;
}

export function applyPermissionRequested(ctx: ReduceContext, event: EngineEvent): void {
  const request = payloadOf(event);
  const requestId = nonEmptyText(request.requestId);
  // A request that reappears after it was resolved (a replay) is not shown again.
  if (!requestId || ctx.state.resolutions.has(requestId)) return;
  ctx.state.interactions.set(requestId, { kind: "permission", request });
  ctx.changes.interactions = true;
  appendMarker(ctx, newMarker("permission", `mp_${requestId}`, markerTs(ctx, request.ts, event.ts), { requestId }));
}

export function applyPermissionResolved(ctx: ReduceContext, event: EngineEvent): void {
  const data = payloadOf(event);
  const requestId = nonEmptyText(data.requestId);
  if (!requestId) return;
  resolve(ctx, requestId, { decision: data.decision });
  if (data.decision !== "deny") removeMarker(ctx, `mp_${requestId}`);
}

function optionLabels(request: Payload): string[] {
  const options = Array.isArray(request.options) ? request.options : [];
  return options.map((option) => (typeof option === "string" ? option : text((option as Payload | null)?.label) ?? ""));
}

/** The request's done option: the one it names, else a "Done selecting" label, else the fallback. */
export function findDoneOption(request: Payload, fallback = ""): string {
  const labels = optionLabels(request);
  const named = text(request.doneOption);
  if (named && labels.includes(named)) return named;
  return labels.find((label) => DONE_SELECTING.test(label)) ?? fallback;
}

function doneOption(request: Payload, drive: MultiSelectDrive): string {
  return findDoneOption(request, drive.doneLabel);
}

/** The drive answers a selection prompt itself; returns whether it did. */
function answerSelectionPrompt(ctx: ReduceContext, requestId: string, request: Payload): boolean {
  const drive = ctx.state.multiSelect;
  if (!drive || !driveAnswers(ctx.state, request)) return false;
  ctx.changes.followUps.push({ kind: "answerQuestion", requestId, label: takeSelectionLabel(ctx.state, drive, request) });
  return true;
}

/** The drive's next queued label, else its done option; the drive ends once it sends done. */
export function takeSelectionLabel(state: SessionState, drive: MultiSelectDrive, request: Payload): string {
  const done = doneOption(request, drive);
  const label = drive.queue.shift() ?? done;
  if (drive.queue.length === 0 && label === done && state.multiSelect === drive) state.multiSelect = null;
  return label;
}

/** Whether the running drive would answer this question request itself. */
export function driveAnswers(state: SessionState, request: Payload): boolean {
  const drive = state.multiSelect;
  if (!drive || !SELECTION_PROMPT.test(text(request.title) ?? "")) return false;
  return drive.askIdentity === undefined || JSON.stringify(drive.askIdentity) === JSON.stringify(request.askIdentity);
}

export function applyQuestionRequested(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  const request = payloadOf(event);
  const requestId = nonEmptyText(request.requestId);
  if (!requestId || request.sessionId !== state.sessionId) return;
  if (event.sessionId !== undefined && event.sessionId !== state.sessionId) return;
  if (state.resolutions.has(requestId) || state.interactions.has(requestId)) return;
  const captured = ctx.automaticAnswerDrive;
  if (captured && captured === state.multiSelect) {
    state.interactions.set(requestId, { kind: "question", request, selectedByDrive: true });
    ctx.changes.interactions = true;
    return;
  }
  if (answerSelectionPrompt(ctx, requestId, request)) return;
  state.interactions.set(requestId, { kind: "question", request });
  ctx.changes.interactions = true;
  const fields: Record<string, unknown> = { requestId };
  const toolCallId = text(request.toolCallId);
  if (request.kind === "ask" && toolCallId && toolCallId.length <= MAX_ASK_TOOL_CALL_ID) {
    const questions = ctx.ask.validateQuestions(request.questions);
    if (questions) fields.askTool = { sessionId: state.sessionId, toolCallId, questions };
  }
  appendMarker(ctx, newMarker("question", `mq_${requestId}`, markerTs(ctx, request.ts, event.ts), fields));
}

function settledElsewhere(interaction: InteractionRecord | undefined): boolean {
  if (!interaction) return false;
  if (interaction.nativeResultSettled) return true;
  return interaction.selectionSubmission?.finalized === true;
}

export function applyQuestionResolved(ctx: ReduceContext, event: EngineEvent): void {
  const { state } = ctx;
  const data = payloadOf(event);
  const requestId = nonEmptyText(data.requestId);
  if (!requestId) return;
  if (typeof event.sessionId === "string" && event.sessionId !== "" && event.sessionId !== state.sessionId) return;
  const interaction = state.interactions.get(requestId);
  if (settledElsewhere(interaction)) return;
  const submission = interaction?.selectionSubmission;
  let resolution = interaction ? ctx.ask.resolutionFromAskResult(state, requestId, interaction) : null;
  if (!resolution) {
    resolution = data.answer !== null && submission
      ? { answer: submission.selections, ...(submission.identity !== undefined && submission.identity !== null ? { selectionPending: true } : {}) }
      : { answer: data.answer ?? null };
  }
  resolve(ctx, requestId, resolution);
  if (data.answer === null && submission) {
    submission.finalized = true;
    submission.selections = [];
  }
}
