// Hands a created session's first prompt to that session's runtime store (through the session
// manager), which shows it at once as an optimistic user message.
import { peekSessionStore, type SessionSeed } from "../session/manager";
import type { PromptAttachment } from "./types";

export interface FirstPromptSeed extends SessionSeed {
  text: string;
  attachments: PromptAttachment[];
}

export function handOverFirstPrompt(sessionId: string, seed: FirstPromptSeed): void {
  peekSessionStore(sessionId, seed);
}
