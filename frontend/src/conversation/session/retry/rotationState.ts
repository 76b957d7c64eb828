// The credential-rotation state of each session (process-wide): how often the provider's
// credential was rotated for the session's current trouble, whether the pool is exhausted, and
// how each failed attempt was handled.

export interface RotationState {
  providerId: string;
  rotations: number;
  exhausted: boolean;
  inFlight: boolean;
  interrupted: boolean;
  servingLabel?: string;
  attempts: Map<string, "handled" | "fallback">;
}

const states = new Map<string, RotationState>();

export function peekRotation(sessionId: string): RotationState | null {
  return states.get(sessionId) ?? null;
}

/** The session's state for the provider; another provider starts a fresh one. */
export function rotationFor(sessionId: string, providerId: string): RotationState {
  let state = states.get(sessionId);
  if (!state || state.providerId !== providerId) {
    state = { providerId, rotations: 0, exhausted: false, inFlight: false, interrupted: false, attempts: new Map() };
    states.set(sessionId, state);
  }
  return state;
}

export function interruptRotation(sessionId: string): void {
  const state = states.get(sessionId);
  if (state) state.interrupted = true;
}

export function dropRotation(sessionId: string): void {
  states.delete(sessionId);
}
