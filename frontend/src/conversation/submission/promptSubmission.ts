// The window's one prompt submission: turns a home prompt into the first message of a new engine
// session. A send of the same request joins the running submission or, after a failure, retries
// it with the same idempotency id and into the same session; any other send meanwhile is refused.
// Writes of a finished request apply only while the record still belongs to its attempt.
import { createSignal } from "solid-js";
import { AgentApiError, agentApi, createClientRequestId, isPromptAccepted, type PromptAnswer } from "../../foundation/engine";
import { promptOwnerKey } from "./ownerKey";
import { takePreparedSession, type PreparedSession } from "./preparedSessions";
import { isSameRequest } from "./sameRequest";
import {
  PROMPT_ACCEPTANCE_UNKNOWN,
  SUBMISSION_IN_PROGRESS,
  type PromptModel,
  type PromptRequest,
  type PromptSubmission,
  type ThinkingLevel,
} from "./types";

export interface SubmitPromptOptions {
  /** Refuse unless the record is idle or a failure of this same request. */
  protectExisting?: boolean;
  /** The owner of prepared sessions; computed from the home state's account scope when absent. */
  ownerKey?: string | null;
}

/** Whether a send was taken: `done` settles with the final record; a refusal says why. */
export type PromptStart = { taken: true; done: Promise<PromptSubmission> } | { taken: false; error: Error };

const INITIAL: PromptSubmission = Object.freeze({
  status: "idle",
  text: "",
  attachments: [],
  model: null,
  thinkingLevel: "off",
  workspace: null,
}) as PromptSubmission;

const [record, setRecord] = createSignal<PromptSubmission>(INITIAL);
let inFlight: Promise<PromptSubmission> | null = null;
let attempts = 0;

/** The submission record (reactive). */
export const promptSubmission = record;

export function resetPromptSubmission(): void {
  setRecord(INITIAL);
}

const requestOf = (request: PromptRequest): PromptRequest => ({
  text: request.text,
  attachments: [...request.attachments],
  model: request.model ? { providerId: request.model.providerId, modelId: request.model.modelId } : null,
  thinkingLevel: request.thinkingLevel,
  workspace: request.workspace,
  ...(request.purpose ? { purpose: request.purpose } : {}),
});

const refusal = (): PromptStart => ({ taken: false, error: new Error(SUBMISSION_IN_PROGRESS) });

/**
 * Starts (or joins) the submission of `request` unless another one holds the record. The check
 * is synchronous, so a caller knows at once whether the send was taken.
 */
export function startPromptSubmission(request: PromptRequest, options: SubmitPromptOptions = {}): PromptStart {
  const current = record();
  if (current.status === "creating") {
    return inFlight && isSameRequest(current, request) ? { taken: true, done: inFlight } : refusal();
  }
  const sameFailure = current.status === "error" && isSameRequest(current, request);
  if (options.protectExisting && current.status !== "idle" && !sameFailure) return refusal();

  const retry = sameFailure && Boolean(current.clientRequestId);
  let prepared: PreparedSession | undefined;
  if (!retry && !request.purpose) {
    const ownerKey = options.ownerKey !== undefined ? options.ownerKey : promptOwnerKey();
    if (ownerKey) {
      prepared = takePreparedSession({ ownerKey, workspace: request.workspace, model: request.model, thinkingLevel: request.thinkingLevel });
    }
  }

  const clientRequestId = retry ? current.clientRequestId! : (prepared?.clientRequestId ?? createClientRequestId());
  const creationModel: PromptModel | null = retry ? (current.creationModel ?? request.model) : prepared ? prepared.model : request.model;
  const creationThinkingLevel: ThinkingLevel | undefined = retry ? current.creationThinkingLevel : prepared?.thinkingLevel;
  const keepsCreation = Boolean(prepared) || (retry && current.creationModel !== undefined);
  const keepsThinking = Boolean(prepared) || (retry && current.creationThinkingLevel !== undefined);
  const since = retry ? (current.since ?? Date.now()) : Date.now();
  const knownSessionId = retry ? current.sessionId : undefined;

  const attempt = ++attempts;
  setRecord({
    ...requestOf(request),
    status: "creating",
    since,
    clientRequestId,
    ...(knownSessionId ? { sessionId: knownSessionId } : {}),
    ...(keepsCreation ? { creationModel } : {}),
    ...(keepsThinking && creationThinkingLevel !== undefined ? { creationThinkingLevel } : {}),
  });
  const isThisAttempt = () => attempt === attempts && record().status === "creating" && record().clientRequestId === clientRequestId;
  const write = (change: Partial<PromptSubmission>) => {
    if (isThisAttempt()) setRecord({ ...record(), ...change });
  };

  const run = async (): Promise<void> => {
    let sessionId = knownSessionId;
    if (sessionId) {
      await agentApi.getReconcile!(sessionId, { mode: "light" });
    } else {
      if (prepared) await prepared.creation.catch(() => undefined);
      const created = await agentApi.createSession!(undefined, {
        model: creationModel ?? undefined,
        clientRequestId,
        workspace: request.workspace ?? undefined,
        purpose: request.purpose || undefined,
        thinkingLevel: creationThinkingLevel,
      });
      const id = (created as { id?: unknown } | null)?.id;
      if (typeof id !== "string" || id === "") throw new Error("session.create_invalid_answer");
      sessionId = id;
      write({ sessionId });
    }
    const body: Record<string, unknown> = { text: request.text, clientRequestId, thinkingLevel: request.thinkingLevel };
    if (request.attachments.length > 0) body.attachments = [...request.attachments];
    if (request.model) body.model = { providerId: request.model.providerId, modelId: request.model.modelId };
    const answer = (await agentApi.prompt!(sessionId, body)) as PromptAnswer | null;
    if (!isPromptAccepted(answer)) throw new Error(PROMPT_ACCEPTANCE_UNKNOWN);
    write({ status: "ready", sessionId });
  };

  const done: Promise<PromptSubmission> = run()
    .catch((error: unknown) => {
      const message = error instanceof Error ? error.message : String(error);
      const code = error instanceof AgentApiError ? error.code : message === PROMPT_ACCEPTANCE_UNKNOWN ? PROMPT_ACCEPTANCE_UNKNOWN : undefined;
      write({ status: "error", error: message, ...(code ? { errorCode: code } : {}) });
    })
    .then(() => {
      if (inFlight === done) inFlight = null;
      return record();
    });
  inFlight = done;
  return { taken: true, done };
}

/** Submits `request`; rejects only with Error("submission.in_progress"). */
export function submitPrompt(request: PromptRequest, options: SubmitPromptOptions = {}): Promise<PromptSubmission> {
  const start = startPromptSubmission(request, options);
  return start.taken ? start.done : Promise.reject(start.error);
}
