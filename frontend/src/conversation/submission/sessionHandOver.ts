// Hands a created session's first prompt to that session's runtime store, which shows it at once
// as an optimistic user message. The session manager owns the stores; it reaches this module
// through a seam until it lands.
import { createSeam, placeholderCall } from "../seams/seam";
import type { PromptAttachment } from "./types";

export interface FirstPromptSeed {
  text: string;
  attachments: readonly PromptAttachment[];
  since?: number;
  clientRequestId?: string;
  workspace?: string;
}

export interface SessionStoreAccess {
  /** The session's store, created when needed, without a lease; a seed with text becomes its
   * optimistic first message. */
  peekSessionStore(sessionId: string, seed?: FirstPromptSeed): unknown;
}

const MANAGER_COMING = "the session manager (peekSessionStore)";
export const sessionStoreAccessSeam = createSeam<SessionStoreAccess>("sessionStoreAccess", "functions", MANAGER_COMING, {
  peekSessionStore: () => placeholderCall("sessionStoreAccess", MANAGER_COMING),
});

export function handOverFirstPrompt(sessionId: string, seed: FirstPromptSeed): void {
  sessionStoreAccessSeam.get().peekSessionStore(sessionId, seed);
}
