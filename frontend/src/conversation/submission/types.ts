// The records of handing a home prompt to a new engine session.
import type { PromptAttachment } from "../attachments/types";

export type { PromptAttachment };

export const THINKING_LEVELS = ["off", "minimal", "low", "medium", "high", "xhigh", "max"] as const;
export type ThinkingLevel = (typeof THINKING_LEVELS)[number];

export interface PromptModel {
  providerId: string;
  modelId: string;
}

/** What the home composer sends. `purpose` "memory-repair" marks a repair prompt. */
export interface PromptRequest {
  text: string;
  attachments: readonly PromptAttachment[];
  model: PromptModel | null;
  thinkingLevel: ThinkingLevel;
  workspace: string | null;
  purpose?: string;
}

export type PromptSubmissionStatus = "idle" | "creating" | "ready" | "error";

/** The window's one submission record. */
export interface PromptSubmission extends PromptRequest {
  status: PromptSubmissionStatus;
  clientRequestId?: string;
  /** Time of the first attempt, ms since the epoch. */
  since?: number;
  /** Set as soon as the engine has created the session. */
  sessionId?: string;
  /** What the session was (or will be) created with, when that differs from the request. */
  creationModel?: PromptModel | null;
  creationThinkingLevel?: ThinkingLevel;
  error?: string;
  errorCode?: string;
}

export const SUBMISSION_IN_PROGRESS = "submission.in_progress";
export const PROMPT_ACCEPTANCE_UNKNOWN = "prompt.acceptance_unknown";
export const MEMORY_REPAIR_PURPOSE = "memory-repair";
