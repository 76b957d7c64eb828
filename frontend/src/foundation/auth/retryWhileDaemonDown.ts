// Runs a sign-in step while the local daemon may still be starting: an unreachable daemon is
// tried again every 1.5 s for up to 90 s instead of failing at once.
import { AuthRequestError } from "../cloud/errors";

export const DAEMON_DOWN_RETRY_MS = 1_500;
export const DAEMON_DOWN_DEADLINE_MS = 90_000;
export const OWNER_DISPOSED_MESSAGE = "Authentication owner disposed";

export interface DaemonDownTimings {
  retryMs?: number;
  deadlineMs?: number;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

export function isDaemonUnreachable(error: unknown): boolean {
  return (
    error instanceof AuthRequestError &&
    error.status === 0 &&
    error.code === "network_error" &&
    error.targetKind === "daemon"
  );
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Resolves with the operation's answer. Any other failure, the deadline (with the last failure)
 * or `stillValid` turning false (checked after every wait and answer) ends it.
 */
export async function retryWhileDaemonDown<T>(
  operation: () => Promise<T>,
  stillValid: () => boolean = () => true,
  timings: DaemonDownTimings = {},
): Promise<T> {
  const retryMs = timings.retryMs ?? DAEMON_DOWN_RETRY_MS;
  const deadlineMs = timings.deadlineMs ?? DAEMON_DOWN_DEADLINE_MS;
  const now = timings.now ?? (() => Date.now());
  const sleep = timings.sleep ?? defaultSleep;
  const deadline = now() + deadlineMs;
  const ensureValid = () => {
    if (!stillValid()) throw new Error(OWNER_DISPOSED_MESSAGE);
  };
  let lastFailure: unknown;
  for (;;) {
    ensureValid();
    if (now() >= deadline && lastFailure !== undefined) throw lastFailure;
    try {
      const answer = await operation();
      ensureValid();
      return answer;
    } catch (error) {
      ensureValid();
      if (!isDaemonUnreachable(error)) throw error;
      lastFailure = error;
    }
    await sleep(retryMs);
  }
}
