// Answers to permission and question requests: sending them, settling questions from their
// "ask" call's own result, and the multi-select drive that answers the engine's one-option-at-a-
// time selection prompts by toggling labels until the selection matches the user's.
import { answerFromAskResult, linkedAskTool } from "../ask/askLink";
import { noChanges, type Changes } from "./changes";
import { isRecord, type Payload } from "./engineEvent";
import { findDoneOption } from "./reducer/interactions";
import type { InteractionWriters } from "./laterWriters";
import type { InteractionRecord, Resolution, SelectionSubmission } from "./records";
import type { ResolvedStoreOptions } from "./storeOptions";
import type { SessionState } from "./state";

export const QUESTION_OWNER_CHANGED = "question_owner_changed";
export const DEFAULT_DONE_LABEL = "✔ Done selecting";

export interface InteractionWriterDeps {
  state: SessionState;
  options: Pick<ResolvedStoreOptions, "answerQuestionFn" | "answerPermissionFn">;
  request<T>(name: string, start: (signal: AbortSignal) => Promise<T>): Promise<T>;
  commit(changes: Changes): void;
}

const statusOf = (error: unknown): number | undefined =>
  isRecord(error) && typeof error.status === "number" ? error.status : undefined;

/** A refusal that will not change on a retry: any 4xx but a request time-out. */
const isFinalRefusal = (error: unknown) => {
  const status = statusOf(error);
  return status !== undefined && status >= 400 && status < 500 && status !== 408;
};

export { findDoneOption };

export function createInteractionWriters(deps: InteractionWriterDeps): InteractionWriters {
  const { state, options } = deps;
  let submissions = 0;
  /** The submission the running drive sends for, with the interaction it belongs to. */
  let driving: { interaction: InteractionRecord; submission: SelectionSubmission } | null = null;
  const settledSubmissions = new WeakSet<SelectionSubmission>();

  function resolve(requestId: string, resolution: Resolution): void {
    state.resolutions.set(requestId, resolution);
    const interaction = state.interactions.get(requestId);
    if (interaction) interaction.resolved = resolution;
    const changes = noChanges();
    changes.interactions = true;
    deps.commit(changes);
  }

  const isCurrent = (submission: SelectionSubmission, interaction: InteractionRecord) =>
    interaction.selectionSubmission === submission && !submission.finalized;

  function showSubmitted(requestId: string, interaction: InteractionRecord, submission: SelectionSubmission): void {
    if (!isCurrent(submission, interaction)) return;
    const pending = submission.identity !== undefined && submission.identity !== null;
    resolve(requestId, pending ? { answer: submission.selections, selectionPending: true } : { answer: submission.selections });
  }

  function failSubmission(requestId: string, interaction: InteractionRecord, submission: SelectionSubmission): void {
    if (!isCurrent(submission, interaction)) return;
    submission.finalized = true;
    submission.selections = [];
    if (driving?.submission === submission) driving = null;
    state.multiSelect = null;
    resolve(requestId, { invalidated: true });
  }

  const send = (requestId: string, answer: unknown) =>
    deps.request("question:answer", (signal) => options.answerQuestionFn(requestId, answer, signal));

  async function resolveQuestion(requestId: string, answer: unknown): Promise<void> {
    if (answer === null) {
      state.multiSelect = null;
      driving = null;
    }
    const interaction = state.interactions.get(requestId);
    const generation = state.generation;
    try {
      await send(requestId, answer);
    } catch (error) {
      const current = !state.disposed && state.generation === generation && state.interactions.get(requestId) === interaction;
      if (interaction?.nativeResultSettled) return;
      if (statusOf(error) === 404) {
        if (current) resolve(requestId, { invalidated: true });
        return;
      }
      throw error;
    }
    if (state.disposed || (interaction && interaction.nativeResultSettled)) return;
    const tool = interaction ? linkedAskTool(state, interaction) : null;
    if (tool && tool.status !== "running") resolve(requestId, answerFromAskResult(tool));
    else if (tool) resolve(requestId, { answer, selectionPending: true });
    else resolve(requestId, { answer });
  }

  async function resolveQuestionMulti(requestId: string, selections: string[], doneLabel: string): Promise<void> {
    const interaction = state.interactions.get(requestId);
    if (!interaction || interaction.request.sessionId !== state.sessionId) throw new Error(QUESTION_OWNER_CHANGED);
    const request = interaction.request;
    const chosen = [...new Set(selections)];
    const submission: SelectionSubmission = { selections: chosen, generation: ++submissions, identity: request.askIdentity, finalized: false };
    interaction.selectionSubmission = submission;
    const current = new Set(Array.isArray(request.selectedOptions) ? request.selectedOptions.filter((s): s is string => typeof s === "string") : []);
    const wanted = new Set(chosen);
    const toggles = [...[...current].filter((label) => !wanted.has(label)), ...chosen.filter((label) => !current.has(label))];
    const done = findDoneOption(request, doneLabel);
    let label: string;
    if (toggles.length === 0) {
      state.multiSelect = null;
      driving = null;
      label = done || DEFAULT_DONE_LABEL;
    } else {
      label = toggles[0]!;
      state.multiSelect = {
        toolCallId: typeof request.toolCallId === "string" ? request.toolCallId : "",
        queue: toggles.slice(1),
        doneLabel: done || DEFAULT_DONE_LABEL,
        ...(request.askIdentity !== undefined ? { askIdentity: request.askIdentity } : {}),
      };
      driving = { interaction, submission };
    }
    try {
      await send(requestId, label);
    } catch (error) {
      if (isFinalRefusal(error)) failSubmission(requestId, interaction, submission);
      throw error;
    }
    showSubmitted(requestId, interaction, submission);
  }

  /** A later prompt of the drive answered with the drive's next label. */
  async function answerSelection(requestId: string, label: string): Promise<void> {
    const owner = driving;
    try {
      await send(requestId, label);
    } catch (error) {
      if (owner && isFinalRefusal(error)) {
        const ownerId = [...state.interactions].find(([, record]) => record === owner.interaction)?.[0];
        if (ownerId) failSubmission(ownerId, owner.interaction, owner.submission);
      }
      throw error;
    }
    if (owner && state.multiSelect === null && driving === owner) driving = null;
  }

  function submissionItem(details: unknown, questionId: unknown): Record<string, unknown> | null {
    if (!isRecord(details)) return null;
    if (Array.isArray(details.results)) {
      const item = details.results.find((entry) => isRecord(entry) && entry.id === questionId);
      return isRecord(item) ? item : null;
    }
    return details;
  }

  /** The "ask" call ended: its linked questions and drive submissions settle from its result. */
  function settleAskQuestion(toolCallId: string): void {
    const tool = state.tools.get(toolCallId);
    if (!tool || tool.status === "running") return;
    for (const [requestId, interaction] of state.interactions) {
      const submission = interaction.selectionSubmission;
      const identity = submission?.identity;
      // The reducer marks the submission finalized as the call ends; its answer is read here, once.
      if (submission && !settledSubmissions.has(submission) && isRecord(identity) && identity.toolCallId === toolCallId) {
        settledSubmissions.add(submission);
        submission.finalized = true;
        if (driving?.submission === submission) driving = null;
        const item = tool.status === "success" && isRecord(tool.result) ? submissionItem(tool.result.details, identity.questionId) : null;
        const selections = item && Array.isArray(item.selectedOptions) && item.selectedOptions.every((s) => typeof s === "string")
          ? (item.selectedOptions as string[]) : null;
        if (item && (typeof item.customInput === "string" || selections)) {
          resolve(requestId, { answer: typeof item.customInput === "string" ? item.customInput : selections });
        } else {
          submission.selections = [];
          resolve(requestId, { invalidated: true });
        }
        continue;
      }
      if (interaction.nativeResultSettled || linkedAskTool(state, interaction) !== tool) continue;
      interaction.nativeResultSettled = true;
      resolve(requestId, answerFromAskResult(tool));
    }
  }

  async function resolvePermission(requestId: string, decision: string): Promise<void> {
    await deps.request("permission:answer", (signal) => options.answerPermissionFn(requestId, decision, signal));
    if (!state.disposed) resolve(requestId, { decision });
  }

  return { resolvePermission, resolveQuestion, resolveQuestionMulti, settleAskQuestion, answerSelection };
}
