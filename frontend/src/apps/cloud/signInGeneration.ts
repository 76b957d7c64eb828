// The generation cloud-app configuration is keyed on: it moves when the user signs out, signs in
// with a new desktop session, or the access token names another account, and never on the
// hourly renewal of the access token (which would reset every cloud app each time).
import { sessionTokens } from "../../foundation/auth/authClient";
import { desktopSessionToken } from "../../foundation/auth/desktopSession";
import { onCloudGenerationReset } from "../../foundation/cloud/generation";

export interface CloudSession {
  generation(): number;
  /** An access token exists. */
  signedIn(): boolean;
  /** Called after the generation moved. */
  onChange(listener: () => void): () => void;
}

export interface SignInSource {
  /** Who is signed in, with which session: equal texts are the same sign-in. */
  snapshot(): string;
  signedIn(): boolean;
  /** Calls `check` after anything that may have changed the sign-in. */
  subscribe(check: () => void): () => void;
}

export function createSignInGeneration(source: SignInSource): CloudSession {
  let generation = 0;
  let seen = source.snapshot();
  let checkQueued = false;
  const listeners = new Set<() => void>();
  // Checked a microtask later: a new desktop session resets the cloud generation before it
  // stores the token it announces.
  source.subscribe(() => {
    if (checkQueued) return;
    checkQueued = true;
    queueMicrotask(() => {
      checkQueued = false;
      const now = source.snapshot();
      if (now === seen) return;
      seen = now;
      generation += 1;
      for (const listener of [...listeners]) listener();
    });
  });
  return {
    generation: () => generation,
    signedIn: () => source.signedIn(),
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

let windowSession: CloudSession | null = null;

/** The window's sign-in generation, made on first use. */
export function windowCloudSession(): CloudSession {
  windowSession ??= createSignInGeneration({
    snapshot: () => JSON.stringify([desktopSessionToken(), sessionTokens.getSessionSubject(), sessionTokens.get() !== null]),
    signedIn: () => sessionTokens.get() !== null,
    subscribe(check) {
      const offSession = sessionTokens.onSessionChange(check);
      const offCloud = onCloudGenerationReset(check);
      return () => {
        offSession();
        offCloud();
      };
    },
  });
  return windowSession;
}
