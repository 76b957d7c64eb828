// Reconnect delays that double up to a ceiling, spread by jitter so windows do not reconnect in
// lock-step after the engine restarts.

export interface BackoffConfig {
  baseMs: number;
  maxMs: number;
  jitter: number;
}

export interface Backoff {
  nextDelay(): number;
  markHealthy(): void;
  attempt(): number;
}

export function createBackoff(config: BackoffConfig, random: () => number = Math.random): Backoff {
  let attempt = 0;
  return {
    nextDelay() {
      const n = Math.min(config.maxMs, config.baseMs * 2 ** Math.min(attempt, 30));
      attempt += 1;
      return Math.max(0, Math.round(n * (1 + config.jitter * (2 * random() - 1))));
    },
    markHealthy() {
      attempt = 0;
    },
    attempt: () => attempt,
  };
}

export const SSE_RECONNECT_BACKOFF: BackoffConfig = Object.freeze({ baseMs: 1000, maxMs: 30_000, jitter: 0.2 });
export const STABLE_PING_MS = 10_000;

export function createSseReconnectBackoff(random?: () => number): Backoff {
  return createBackoff(SSE_RECONNECT_BACKOFF, random);
}

/** A ping may reset the backoff only once the connection has stayed up for a while. */
export function stablePingCanResetBackoff(openedAt: number | null | undefined, now: number): boolean {
  return openedAt !== null && openedAt !== undefined && now - openedAt >= STABLE_PING_MS;
}
