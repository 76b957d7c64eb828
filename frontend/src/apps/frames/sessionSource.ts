// Who is signed in, as the frame pool watches it: the session token and the subject it names.
import { getSessionSubject } from "../../foundation/auth/sessionTokens";
import { sessionTokens } from "../../foundation/auth/authClient";

export interface FramePoolSession {
  token(): string | null;
  /** The signed-in subject the token names, or null. */
  subject(token: string | null): string | null;
  onChange(listener: () => void): () => void;
}

export function windowSessionSource(): FramePoolSession {
  return {
    token: () => sessionTokens.get(),
    subject: getSessionSubject,
    onChange: (listener) => sessionTokens.onSessionChange(() => listener()),
  };
}
